"""Register value classes: register_category, numeric, float and vector registers, memory
page chunks and their list and maps."""

import gc

import pytest

import tormo_api as t
from docstring_table import docstring_id, shown
from tormo_api import (
    PhysicalAddress,
    RegisterCategory,
    SegmentRegister,
    VirtualAddress,
    float_register,
    memory_page_chunk,
    numeric_register,
    register_category,
    symbolic_type,
    vector_of_memory_page_chunk,
    vector_register,
)
from value_fields import check_refused_assignment, made

MAPS = [
    "map_std::string_to_numeric_register",
    "map_std::string_to_float_register",
    "map_std::string_to_vector_register",
]
FORMATTED = "Represents a register with a floating point value."

DOCSTRINGS = [
    (register_category, "Represents the category of a register"),
    (numeric_register, "Represents a register with a numeric value."),
    (numeric_register.type, "Type of the register -> symbolic_type"),
    (numeric_register.value, "Value of the register -> int"),
    (numeric_register.str_format, "Format of the register -> string"),
    (numeric_register.defined, "True if the register has valid value -> bool"),
    (float_register, FORMATTED),
    (vector_register, FORMATTED),
    *[
        (getattr(cls, name), doc)
        for cls in (float_register, vector_register)
        for name, doc in (
            ("value", "Value of the register -> string"),
            ("str_format", "Format of the register -> string"),
            ("defined", "True if the register has valid value -> bool"),
        )
    ],
    (memory_page_chunk, "Represents a part of or a full page of memory."),
    (memory_page_chunk.logical_address, "Virtual address of the start of the page -> VirtualAddress"),
    (memory_page_chunk.physical_address, "Physical address of the start of the page -> PhysicalAddress"),
    (memory_page_chunk.bytes, "Bytes of the page -> string"),
    (memory_page_chunk.paged, "The page is mapped in physical memory -> bool"),
    (memory_page_chunk.size, "Size of the page chunk -> std::size_t"),
    (vector_of_memory_page_chunk, None),
    *[(getattr(t, name), None) for name in MAPS],
]


@pytest.mark.parametrize("documented, docstring", DOCSTRINGS, ids=docstring_id)
def test_docstring(documented, docstring):
    assert shown(documented) == docstring


def test_register_category_numbers_flags_apart_from_the_register_model():
    assert [(name, int(value)) for name, value in register_category.names.items()] == [
        ("general_purpose", 0),
        ("pc", 1),
        ("flags", 3),
        ("condensed_flags", 2),
        ("control_register", 4),
        ("segment_register", 5),
        ("fpu", 6),
        ("fpu_flags", 7),
        ("simd", 8),
        ("simd_flags", 9),
        ("debug_register", 10),
        ("msr_register", 11),
        ("special_purpose", 12),
        ("unknown", 13),
    ]
    assert (int(RegisterCategory.flags), int(RegisterCategory.condensed_flags)) == (2, 3)
    assert "flags" not in vars(t) and "unknown" not in vars(t)


@pytest.mark.parametrize(
    "make, read, expected",
    [
        (numeric_register, lambda r: (r.type, r.value, r.str_format, r.defined), (symbolic_type.unknown, 0, "", False)),
        (float_register, lambda r: (r.value, r.str_format, r.defined), ("", "", False)),
        (vector_register, lambda r: (r.value, r.str_format, r.defined), ("", "", False)),
        (
            memory_page_chunk,
            lambda c: (
                c.logical_address.segment_register,
                c.logical_address.segment_index,
                c.logical_address.offset,
                c.physical_address.valid,
                c.physical_address.offset,
                len(c.bytes),
                c.size,
                c.paged,
            ),
            (SegmentRegister.none, 0, 0, False, 0, 0, 0, False),
        ),
    ],
)
def test_defaults(make, read, expected):
    assert read(make()) == expected


def chunk(offset, data, size, paged, physical=PhysicalAddress()):
    value = made(memory_page_chunk, logical_address=VirtualAddress(offset), physical_address=physical, size=size)
    value.paged = paged
    value.bytes.extend(data)
    return value


TEXT_FORMS = [
    (numeric_register(), "numeric_register(undefined)"),
    (made(numeric_register, value=255), "numeric_register(undefined)"),
    (made(numeric_register, value=255, defined=True), "numeric_register(value=ff)"),
    (made(numeric_register, value=0, defined=True), "numeric_register(value=0)"),
    (made(numeric_register, value=2**64 - 1, defined=True), "numeric_register(value=ffffffffffffffff)"),
    (float_register(), "float_register(undefined)"),
    (made(float_register, value=b"\x01\x02", defined=True), "float_register(value=0x0201)"),
    (made(float_register, value=b"", defined=True), "float_register(value=0x)"),
    (made(float_register, value=b"\xff\x00\x0a", defined=True), "float_register(value=0x0a00ff)"),
    (vector_register(), "vector_register(undefined)"),
    (made(vector_register, value=b"", defined=True), "vector_register(value=[])"),
    (
        made(vector_register, value=bytes(range(1, 9)), defined=True),
        "vector_register(value=[1=0x08070605, 0=0x04030201])",
    ),
    # Bytes past a multiple of four are not shown; lane indices are hexadecimal.
    (made(vector_register, value=b"\xab\0\0\0\xcd", defined=True), "vector_register(value=[0=0x000000ab])"),
    (
        made(vector_register, value=bytes(64), defined=True),
        "vector_register(value=[" + ", ".join(f"{lane:x}=0x00000000" for lane in reversed(range(16))) + "])",
    ),
    (memory_page_chunk(), "memory_page(logical=lin:0, physical=phy:0, bytes=<string of 0 bytes>paged=0, size=0)"),
    (
        chunk(0x1000, b"abc", 0x1000, True, PhysicalAddress(0x2000)),
        "memory_page(logical=lin:0x1000, physical=phy:0x2000, bytes=<string of 3 bytes>paged=1, size=4096)",
    ),
]


@pytest.mark.parametrize("value, text", TEXT_FORMS, ids=[text for _, text in TEXT_FORMS])
def test_text_form(value, text):
    assert repr(value) == str(value) == text


@pytest.mark.parametrize(
    "cls, text",
    [(float_register, "float_register(value=0xfcfdfeff)"), (vector_register, "vector_register(value=[0=0xfcfdfeff])")],
)
def test_raw_value_that_is_not_utf8_is_refused_as_str_but_shown(cls, text):
    value = made(cls, value=b"\xff\xfe\xfd\xfc", defined=True)
    with pytest.raises(UnicodeDecodeError):
        value.value
    assert repr(value) == text


@pytest.mark.parametrize(
    "owner, field, value, error",
    [
        (numeric_register(), "type", 1, TypeError),
        (numeric_register(), "value", -1, OverflowError),
        (numeric_register(), "value", 2**64, OverflowError),
        (float_register(), "value", 1, TypeError),
        (memory_page_chunk(), "size", -1, OverflowError),
        (memory_page_chunk(), "logical_address", PhysicalAddress(), TypeError),
        (memory_page_chunk(), "bytes", b"ab", TypeError),
    ],
)
def test_refused_assignments_leave_the_field(owner, field, value, error):
    check_refused_assignment(owner, field, value, error)


def test_chunk_fields_are_references_that_keep_the_chunk():
    pages = vector_of_memory_page_chunk()
    pages.append(chunk(0x1000, b"ab", 2, True))
    logical, data = pages[0].logical_address, pages[0].bytes
    logical.offset = 0x3000
    data.append(ord("c"))
    assert (pages[0].logical_address.offset, pages[0].bytes.to_string) == (0x3000, "abc")
    # The chunk itself is dropped: the references hold it.
    single = chunk(0x10, b"x", 1, False)
    address = single.logical_address
    del single
    gc.collect()
    address.offset += 1
    assert address.offset == 0x11


def test_chunk_is_found_in_a_list_only_as_itself():
    pages = vector_of_memory_page_chunk()
    pages.append(chunk(0x1000, b"ab", 2, True))
    assert chunk(0x1000, b"ab", 2, True) not in pages


@pytest.mark.parametrize(
    "name, value",
    [
        (MAPS[0], made(numeric_register, value=7)),
        (MAPS[1], made(float_register, value="7")),
        (MAPS[2], made(vector_register, value="7")),
    ],
)
def test_register_maps_hand_out_references(name, value):
    registers = getattr(t, name)()
    registers["r"] = value
    registers["r"].str_format = "fmt"
    assert (registers["r"].str_format, str(registers["r"].value)) == ("fmt", "7")
    assert value.str_format == ""  # assigned as a copy
    with pytest.raises(TypeError, match="Invalid assignment"):
        registers["r"] = numeric_register() if name != MAPS[0] else float_register()
