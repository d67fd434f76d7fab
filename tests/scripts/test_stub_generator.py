"""The stub generator on a small module of its own making, whose classes and docstrings have the
binding library's shapes: what each kind of member becomes in the stub."""

import sys
import types
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python" / "stubs"))

import generate


def bound(doc):
    """A function as the binding library shows it: its docstring holds the signature lines."""

    def function(*args):
        return None

    function.__doc__ = doc
    return function


class Point:
    __init__ = bound("\n__init__( (object)arg1) -> None\n\n__init__( (object)arg1, (int)x) -> None")
    x = property(lambda self: 3, lambda self, value: None, doc="X -> integer")
    label = property(lambda self: "p", doc="Text")
    values = bound("\nvalues( (Point)arg1) -> int")
    moved = bound("\nmoved( (Point)arg1, (int)dx [, (bool)wrap=False]) -> Point")


class vector_of_Point:
    __init__ = bound("\n__init__( (object)arg1) -> None")
    __len__ = bound("\n__len__( (object)arg1) -> int")
    __getitem__ = bound("\n__getitem__( (object)arg1, (object)arg2) -> object")
    to_list = bound("\nto_list( (object)arg1) -> list")


class BoostEnum(int):
    pass


BoostEnum.__name__, BoostEnum.__module__ = "enum", "Boost.Python"


class Colour(BoostEnum):
    pass


Colour.red, Colour.blue = Colour(0), Colour(1)
Colour.names, Colour.values = {"red": Colour.red}, {0: Colour.red}


def module_of(*classes, **functions):
    module = types.ModuleType(generate.ROOT)
    for cls in classes:
        cls.__module__ = generate.ROOT
        setattr(module, cls.__name__, cls)
    for name, function in functions.items():
        setattr(module, name, function)
    return module


def stub_of(module):
    namer = generate.Namer(module)
    return namer, generate.module_text(module, namer).splitlines()


def class_body(lines, name):
    start = lines.index(next(line for line in lines if line.startswith(f"class {name}")))
    body = []
    for line in lines[start + 1 :]:
        if not line.startswith("    "):
            break
        body.append(line.strip())
    return body


def test_a_class_s_members_by_kind():
    _, lines = stub_of(module_of(Point))
    assert class_body(lines, "Point") == [
        "@overload",
        "def __init__(self) -> None: ...",
        "@overload",
        "def __init__(self, x: int) -> None: ...",
        # Settable, its type read from the value on an instance made without arguments.
        "x: int",
        "@property",
        "def label(self) -> str: ...",
        # A method named like an enumeration's table is a method all the same.
        "def values(self) -> int: ...",
        "def moved(self, dx: int, wrap: bool = False) -> Point: ...",
    ]


def test_an_enumeration_s_members_and_tables():
    _, lines = stub_of(module_of(Colour))
    assert class_body(lines, "Colour(int)") == [
        "red: ClassVar[Colour]",
        "blue: ClassVar[Colour]",
        "names: ClassVar[dict[str, Colour]]",
        "values: ClassVar[dict[int, Colour]]",
        "@property",
        "def name(self) -> str: ...",
    ]


def test_a_container_typed_by_its_name_and_what_says_nothing_listed():
    namer, lines = stub_of(module_of(Point, vector_of_Point))
    body = class_body(lines, "vector_of_Point")
    assert "def __len__(self) -> int: ..." in body
    assert "def __getitem__(self, index: SupportsIndex, /) -> Point: ..." in body
    assert "def to_list(self) -> list[Any]: ..." in body
    assert list(namer.untyped) == [("vector_of_Point.to_list", "list")]


def test_a_cxx_type_name_says_nothing_and_is_listed():
    namer, lines = stub_of(module_of(f=bound("\nf( (int)arg1) -> std::pair<int, int>")))
    assert "def f(arg1: int, /) -> Any: ..." in lines
    assert list(namer.untyped) == [("tormo_api.f", "std::pair<int, int>")]


def test_a_class_no_table_knows_stops_the_generator():
    with pytest.raises(generate.GenerationError, match="'Gadget'"):
        stub_of(module_of(f=bound("\nf( (Gadget)arg1) -> None")))
