"""Prototype parsing against the stand-in's parser."""

import pytest

import tormo_api as t
from docstring_table import method_doc, shown
from standin.interfaces import prototypes as parser


def test_docstring():
    assert shown(t.tormo_connection.prototypes_parse) == method_doc(
        (
            "prototypes_parse( (tormo_connection)self, (str)translation_unit) -> ParsedTranslationUnit",
            "Parse a translation unit\n\n"
            "@param translation_unit: Translation unit as a string.\n"
            "@returns the parsed translation unit as a ParsedTranslationUnit.\n"
            "@throws RuntimeError: if the prototypes interface is not available.\n",
        )
    )


def type_fields(parsed_type):
    return (parsed_type.name, parsed_type.canonical, parsed_type.size)


def as_tuples(parsed):
    functions = [
        (f.name, type_fields(f.result), [(a.name, type_fields(a.type)) for a in f.arguments]) for f in parsed.functions
    ]
    return functions, list(parsed.unknown_types), list(parsed.diagnostics)


UNITS = {
    "functions and a typedef": (
        "typedef unsigned long size_t;\nint parse_input(const char* text, size_t length);\nvoid report(void);\n"
    ),
    "unknown types and an unreadable declaration": (
        "struct pt_regs* current_regs(task_t task);\nthis is ( not ( a prototype;\n"
    ),
    "nothing": "",
}


@pytest.mark.parametrize("unit", UNITS.values(), ids=UNITS.keys())
def test_a_unit_comes_back_as_the_server_parsed_it(standin, unit):
    connection = t.tormo_connection(port=standin.port)
    functions, unknown, diagnostics = parser.parse(unit)
    assert as_tuples(connection.prototypes_parse(translation_unit=unit)) == (
        [(name, result, list(arguments)) for name, result, arguments in functions],
        unknown,
        diagnostics,
    )
    connection.disconnect()


def test_without_the_feature_parsing_is_refused_and_nothing_else_changes(standin):
    assert standin.command(cmd="null", feature="prototypes")["ok"]
    connection = t.tormo_connection(port=standin.port)
    standin.command(cmd="clear-log")
    with pytest.raises(RuntimeError) as failure:
        connection.prototypes_parse("int main(void);")
    assert str(failure.value) == "Prototypes feature not available"
    assert standin.command(cmd="log")["log"] == []
    assert connection.trace_debugger_is_available()
    connection.disconnect()
    with pytest.raises(RuntimeError) as failure:
        connection.prototypes_parse("int main(void);")
    assert str(failure.value) == "Prototypes feature not available"


def test_a_server_failure_reaches_python(standin):
    connection = t.tormo_connection(port=standin.port)
    assert standin.command(cmd="rule", action="fail", method="Proto.parse", message="parser crashed")["ok"]
    with pytest.raises(RuntimeError, match="parser crashed"):
        connection.prototypes_parse("int main(void);")
    connection.disconnect()
