"""Classes of the prototype parser's answer and their automatic text form: the class name and
every attribute that is not callable and does not begin with two underscores, in dir() order,
as name=repr."""

import re

import pytest

import tormo_api as t
from class_checks import assert_assignment_refused

VECTOR_OF_TYPE = getattr(t, "vector_of_prototypes::Type")
VECTOR_OF_ARGUMENT = getattr(t, "vector_of_prototypes::Argument")
VECTOR_OF_FUNCTION = getattr(t, "vector_of_prototypes::Function")

DOCSTRINGS = [
    (t.Type, "Parsed type"),
    (t.Type.name, "Type name -> string"),
    (t.Type.canonical, "Type canonical type -> string"),
    (t.Type.size, "Type size -> integer"),
    (VECTOR_OF_TYPE, None),
    (t.Argument, "Parsed argument"),
    (t.Argument.name, "Argument name -> string"),
    (t.Argument.type, "Argument type -> Type"),
    (VECTOR_OF_ARGUMENT, None),
    (t.Function, "Parsed function"),
    (t.Function.name, "Function name -> string"),
    (t.Function.result, "Function result -> Type"),
    (t.Function.arguments, "Function arguments -> list(Arguments)"),
    (VECTOR_OF_FUNCTION, None),
    (t.ParsedTranslationUnit, "Parsed translation unit"),
    (t.ParsedTranslationUnit.functions, "Parsed functions -> list(Function)"),
    (t.ParsedTranslationUnit.unknown_types, "Unknown types -> list(string)"),
    (t.ParsedTranslationUnit.diagnostics, "Diagnostics -> list(string)"),
]


@pytest.mark.parametrize("documented, docstring", DOCSTRINGS, ids=str)
def test_docstrings(documented, docstring):
    assert documented.__doc__ == docstring


def test_repr_has_its_signature_and_no_docstring():
    assert t.Type.__repr__.__doc__ == "\n__repr__( (object)arg1) -> str"


def a_type(name="int", canonical="int", size=4):
    made = t.Type()
    made.name, made.canonical, made.size = name, canonical, size
    return made


def without_addresses(text):
    """The text with its objects' addresses left out: each access to a list makes a new object,
    which lies where the last one did only if the allocator gives that memory again at once."""
    return re.sub(r" at 0x[0-9a-f]+", " at ...", text)


def list_text(value):
    """The default text of a list class, which defines none: its class name and an address."""
    return without_addresses(object.__repr__(value))


def test_text_forms_of_new_objects():
    unit = t.ParsedTranslationUnit()
    function = t.Function()
    cases = [
        (t.Type(), "Type(canonical='', name='', size=0)"),
        (t.Argument(), "Argument(name='', type=Type(canonical='', name='', size=0))"),
        (
            function,
            f"Function(arguments={list_text(function.arguments)}, name='', result=Type(canonical='', name='', size=0))",
        ),
        (
            unit,
            f"ParsedTranslationUnit(diagnostics={list_text(unit.diagnostics)}, "
            f"functions={list_text(unit.functions)}, unknown_types={list_text(unit.unknown_types)})",
        ),
        (a_type("char *", "char*", 8), "Type(canonical='char*', name='char *', size=8)"),
    ]
    for value, text in cases:
        assert without_addresses(repr(value)) == text
        assert without_addresses(str(value)) == text


def test_text_form_shows_added_attributes_and_hides_callables():
    value = a_type()
    value.alias = "i32"
    value._hint = 1
    value.__private = 2
    value.method = lambda: None
    value.zz = t.Type()
    assert repr(value) == (
        "Type(_hint=1, alias='i32', canonical='int', name='int', size=4, zz=Type(canonical='', name='', size=0))"
    )


def test_text_form_of_a_subclass_names_the_subclass():
    class Named(t.Type):
        pass

    assert repr(Named()) == "Named(canonical='', name='', size=0)"


def test_text_form_raises_what_an_attribute_raises():
    class Failing(t.Type):
        @property
        def broken(self):
            raise KeyError("no such thing")

    class Unprintable:
        def __repr__(self):
            raise ValueError("no text")

    with pytest.raises(KeyError, match="no such thing"):
        repr(Failing())
    value = t.Type()
    value.other = Unprintable()
    with pytest.raises(ValueError, match="no text"):
        repr(value)


@pytest.mark.parametrize(
    "recursion_limit", [None, 1_000_000], ids=["default recursion limit", "raised recursion limit"]
)
def test_text_form_of_an_object_that_shows_itself_raises_recursion_error(child_python, recursion_limit):
    """The nesting of text forms stops at a depth of its own, which the main thread's stack
    holds even in a build under the sanitizers, whatever the interpreter's limits: newer
    interpreters let C calls recurse far deeper than the recursion limit."""
    child_python(
        f"""
        import sys
        import tormo_api as t

        recursion_limit = {recursion_limit!r}
        if recursion_limit is not None:
            sys.setrecursionlimit(recursion_limit)
        value = t.Type()
        value.me = value
        try:
            repr(value)
        except RecursionError:
            pass
        else:
            raise AssertionError("a value that shows itself was shown")
        """
    )


def test_members_are_references_and_assignment_copies():
    argument = t.Argument()
    argument.type.size = 8
    assert argument.type.size == 8

    assigned = a_type()
    argument.type = assigned
    assigned.size = 16
    assert (argument.type.size, argument.type.name) == (4, "int")

    function = t.Function()
    function.arguments.append(argument)
    function.arguments[0].type.canonical = "long"
    function.result.name = "void"
    unit = t.ParsedTranslationUnit()
    unit.functions.append(function)
    unit.unknown_types.append("size_t")
    assert unit.functions[0].arguments[0].type.canonical == "long"
    assert (unit.functions[0].result.name, list(unit.unknown_types)) == ("void", ["size_t"])


@pytest.mark.parametrize(
    "cls, name, value, error",
    [
        (t.Type, "size", -1, OverflowError),
        (t.Type, "size", 2**64, OverflowError),
        (t.Type, "name", 1, TypeError),
        (t.Argument, "type", t.Function(), TypeError),
    ],
)
def test_wrong_assignments_are_refused(cls, name, value, error):
    assert_assignment_refused(cls, name, value, error)


def test_membership_compares_every_field():
    types = VECTOR_OF_TYPE()
    types.append(a_type("int", "int", 4))
    assert a_type("int", "int", 4) in types
    assert a_type("int", "signed int", 4) not in types

    arguments = VECTOR_OF_ARGUMENT()
    argument = t.Argument()
    argument.type = a_type()
    arguments.append(argument)
    argument.type.size = 2
    assert argument not in arguments

    functions = VECTOR_OF_FUNCTION()
    function = t.Function()
    function.arguments.append(argument)
    functions.append(function)
    function.arguments[0].name = "x"
    assert function not in functions
