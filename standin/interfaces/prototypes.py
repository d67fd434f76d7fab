"""Proto: parses a small C-like text of function prototypes, one declaration per `;`:

    typedef unsigned long size_t;
    int parse_input(const char* text, size_t length);

A type is a known name (`recording.PROTOTYPE_TYPES`, the unit's typedefs) with `const` left
out and any number of `*`. A name it does not know is reported in `unknownTypes` (each time
it is used) and has size 0; a declaration it cannot read is left out with a diagnostic
"line N: ..."."""

import re

from standin import recording

FILE, NAME = "prototypes.capnp", "Proto"

DECLARATION = re.compile(r"^(?P<result>[\w\s\*]+?)\s*\b(?P<name>[A-Za-z_]\w*)\s*\((?P<arguments>[^()]*)\)$")
TYPEDEF = re.compile(r"^typedef\s+(?P<type>[\w\s\*]+?)\s*\b(?P<name>[A-Za-z_]\w*)$")
PARAMETER = re.compile(r"^(?P<type>[\w\s\*]+?)\s*\b(?P<name>[A-Za-z_]\w*)?$")


def parse(text):
    """(functions, unknown types, diagnostics); a function is (name, result, arguments), a
    type (name, canonical, size), an argument (name, type)."""
    known = dict(recording.PROTOTYPE_TYPES)
    functions, unknown, diagnostics = [], [], []

    def type_of(spelled):
        words = spelled.replace("*", " * ").split()
        words = [w for w in words if w != "const"]
        stars = words.count("*")
        base = " ".join(w for w in words if w != "*")
        if base not in known:
            unknown.append(base)
            canonical, size = base, 0
        else:
            canonical, size = known[base]
        name = base + " " + "*" * stars if stars else base
        if stars:
            return name, canonical + " " + "*" * stars, recording.POINTER_SIZE
        return name, canonical, size

    def arguments_of(spelled_arguments, line):
        """The arguments, or None after a diagnostic."""
        if spelled_arguments in ("", "void"):
            return []
        arguments = []
        for index, spelled in enumerate(part.strip() for part in spelled_arguments.split(",")):
            parameter = PARAMETER.match(spelled)
            if parameter is None:
                diagnostics.append(f"line {line}: cannot read parameter '{spelled}'")
                return None
            arguments.append((parameter["name"] or f"arg{index}", type_of(parameter["type"])))
        return arguments

    line = 1
    for statement in text.split(";"):
        start_line = line + statement[: len(statement) - len(statement.lstrip())].count("\n")
        line += statement.count("\n")
        declaration = " ".join(statement.split())
        if not declaration:
            continue
        typedef = TYPEDEF.match(declaration)
        if typedef:
            _, canonical, size = type_of(typedef["type"])
            known[typedef["name"]] = (canonical, size)
            continue
        match = DECLARATION.match(declaration)
        if match is None:
            diagnostics.append(f"line {start_line}: cannot read '{declaration}'")
            continue
        result = type_of(match["result"])
        arguments = arguments_of(match["arguments"].strip(), start_line)
        if arguments is not None:
            functions.append((match["name"], result, arguments))
    return functions, unknown, diagnostics


def serve(connection):
    def parse_call(call):
        functions, unknown, diagnostics = parse(call.params.translationUnit)
        for builder, (name, result, arguments) in zip(call.results.init("functions", len(functions)), functions):
            builder.name = name
            fill_type(builder.init("result"), result)
            for argument_builder, (argument_name, argument_type) in zip(
                builder.init("arguments", len(arguments)), arguments
            ):
                argument_builder.name = argument_name
                fill_type(argument_builder.init("type"), argument_type)
        call.results.unknownTypes = unknown
        call.results.diagnostics = diagnostics

    return connection.typed(FILE, NAME, {"parse": parse_call})


def fill_type(builder, described):
    builder.name, builder.canonical, builder.size = described
