"""BinaryTypeRegistry: the types of one binary (`recording.TYPES`, `recording.nested_type`).
Only /usr/bin/demo has a debug file; the kernel's types take
`recording.KERNEL_TYPES_PARSE_MS` to parse."""

from standin import recording

FILE, NAME = "typeinfo.capnp", "BinaryTypeRegistry"

OK, COULD_NOT_OPEN_FILE, TIMEOUT = 0, 1, 3


def serve(connection, path):
    def parse_types(call):
        result = call.results.init("result")
        if path == recording.KERNEL.binary_id:
            if call.params.timeout < recording.KERNEL_TYPES_PARSE_MS:
                result.kind, result.errorMsg = TIMEOUT, f"Parsing {path} takes longer than {call.params.timeout} ms"
            else:
                result.kind = OK
        elif path in recording.TYPES:
            result.kind = OK
        else:
            result.kind, result.errorMsg = COULD_NOT_OPEN_FILE, f"No debug file for {path}"

    def find_named(call):
        found = recording.find_types(path, call.params.name.encode())
        for builder, description in zip(call.results.init("results", len(found)), found):
            fill_description(builder, description)

    def resolve(call):
        fill_description(call.results.init("result"), recording.resolve_type(path, call.params.name.encode()))

    return connection.typed(FILE, NAME, {"parseTypes": parse_types, "findNamed": find_named, "resolve": resolve})


def fill_description(builder, description):
    builder.typeKind = int(description["kind"])
    builder.size = description["size"]
    builder.name, builder.mangledName = description["name"], description["mangled"]
    if description["error"]:
        builder.errorMsg = description["error"]
    fields = builder.init("fields", len(description["fields"]))
    for field_builder, field in zip(fields, description["fields"]):
        fill_description(field_builder.init("type"), field["type"])
        field_builder.name = field["name"]
        field_builder.offset = field["offset"]
        field_builder.bitfieldPosition, field_builder.bitfieldLength = field["position"], field["length"]
        field_builder.itemValue = field["item"]
