"""Symbolic values: symbolic_type, symbolic's three constructors, equality and text form."""

import pytest

from docstring_table import docstring_id, method_doc, shown
from tormo_api import PhysicalAddress, symbolic, symbolic_type, vector_of_symbolic

DOCSTRINGS = [
    (symbolic_type, "Type of a symbolic variable. For registers, this also specifies the group of register."),
    (symbolic, "Represents a symbolic value."),
    (
        symbolic.__init__,
        method_doc(
            ("__init__( (object)arg1) -> None",),
            (
                "__init__( (object)arg1, (PhysicalAddress)address, (int)size) -> None",
                "Create a symbolic physical memory buffer.\n\n"
                "@param address Physical address of the symbolic value\n@param size Size of the buffer in bytes\n",
            ),
            (
                "__init__( (object)arg1, (str)name [, (int)size=0]) -> None",
                "Create a symbolic register.\n\n@param name The register name\n@param size The register size in bytes\n",
            ),
        ),
    ),
    (symbolic.name, "Name -> string"),
    (symbolic.content, "Content -> string"),
    (symbolic.physical_address, "Physical address -> PhysicalAddress"),
    (symbolic.type, "Type -> symbolic_type"),
    (symbolic.read_only, "Read only -> bool"),
    (symbolic.size, "Size of the access -> int"),
    (vector_of_symbolic, None),
]


@pytest.mark.parametrize("documented, docstring", DOCSTRINGS, ids=docstring_id)
def test_docstring(documented, docstring):
    assert shown(documented) == docstring


def test_symbolic_type_values():
    names = [
        "unknown", "integer", "floating", "computation", "memory", "memory_physical", "data_named",
        "data_vector_part", "register_all_purpose", "register_index", "register_stack", "register_segment",
        "register_fpu", "register_sse", "register_internal", "register_flag", "register_debug",
    ]  # fmt: skip
    assert [(name, int(value)) for name, value in symbolic_type.names.items()] == list(zip(names, range(17)))


def fields(value):
    address = value.physical_address
    return (value.name, value.content, address.valid, address.offset, value.type, value.read_only, value.size)


@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: symbolic(), ("", "", False, 0, symbolic_type.unknown, False, 0)),
        (
            lambda: symbolic(PhysicalAddress(0x1000), 8),
            ("1000", "", True, 0x1000, symbolic_type.memory_physical, False, 8),
        ),
        (lambda: symbolic(PhysicalAddress(), 1), ("0", "", False, 0, symbolic_type.memory_physical, False, 1)),
        (
            lambda: symbolic(size=65535, address=PhysicalAddress(0xABCDEF0123)),
            ("abcdef0123", "", True, 0xABCDEF0123, symbolic_type.memory_physical, False, 65535),
        ),
        (lambda: symbolic("rax"), ("rax", "", False, 0, symbolic_type.register_all_purpose, False, 0)),
        (lambda: symbolic("rax", 8), ("rax", "", False, 0, symbolic_type.register_all_purpose, False, 8)),
        (lambda: symbolic(name="xmm0", size=16), ("xmm0", "", False, 0, symbolic_type.register_all_purpose, False, 16)),
    ],
)
def test_constructors(make, expected):
    assert fields(make()) == expected


@pytest.mark.parametrize(
    "make, error",
    [
        (lambda: symbolic(PhysicalAddress(0x1000)), TypeError),
        (lambda: symbolic(0x1000, 8), TypeError),
        (lambda: symbolic("rax", 65536), OverflowError),
        (lambda: symbolic(PhysicalAddress(), -1), OverflowError),
        (lambda: symbolic(address="rax", size=1), TypeError),
    ],
)
def test_constructor_refusals(make, error):
    with pytest.raises(error):
        make()


def named(name, kind, size=0, address=PhysicalAddress()):
    value = symbolic(name, size)
    value.type, value.physical_address = kind, address
    return value


@pytest.mark.parametrize(
    "candidate, found",
    [
        # A physical buffer is its address.
        (named("other", symbolic_type.memory_physical, 4, PhysicalAddress(0x10)), True),
        (named("10", symbolic_type.memory_physical, 4, PhysicalAddress(0x11)), False),
        (named("10", symbolic_type.memory, 4, PhysicalAddress(0x10)), False),
        # Every other kind is its name.
        (symbolic("rax", 2), True),
        (named("rax", symbolic_type.register_all_purpose, 8, PhysicalAddress(0x99)), True),
        (symbolic("rbx", 8), False),
        (named("rax", symbolic_type.register_fpu, 8), False),
        ("rax", False),
    ],
)
def test_membership_follows_symbolic_equality(candidate, found):
    values = vector_of_symbolic()
    values.append(symbolic(PhysicalAddress(0x10), 4))
    values.append(symbolic("rax", 8))
    assert (candidate in values) is found


@pytest.mark.parametrize(
    "value, text",
    [
        (symbolic(), "symbolic(name=, content=, type=Unknown, size=0)"),
        (symbolic(PhysicalAddress(0x1000), 8), "symbolic(name=1000, content=, type=Physical memory, size=8)"),
        (symbolic("rax", 8), "symbolic(name=rax, content=, type=All purpose, size=8)"),
        (named("f", symbolic_type.register_debug), "symbolic(name=f, content=, type=Debug, size=0)"),
        # Kinds without a Python name still have a text.
        (named("f", symbolic_type(17)), "symbolic(name=f, content=, type=Conditional flag, size=0)"),
        (named("f", symbolic_type(18)), "symbolic(name=f, content=, type=Unknown, size=0)"),
    ],
)
def test_text_form(value, text):
    assert repr(value) == str(value) == text


def test_fields_are_copies_or_references():
    value = symbolic(PhysicalAddress(0x1000), 8)
    value.physical_address.offset = 0x2000
    value.content, value.read_only = "c", True
    assert (value.physical_address.offset, value.content, value.read_only, value.name) == (0x2000, "c", True, "1000")
    with pytest.raises(TypeError):
        value.type = 5
    with pytest.raises(OverflowError):
        value.size = 65536
    assert (value.type, value.size) == (symbolic_type.memory_physical, 8)
