"""Replay classes: Context with its register map, PhysicalMemoryRegion and its list."""

import pytest

import tormo_api as t
from docstring_table import docstring_id, shown
from tormo_api import Context, PhysicalMemoryRegion, vector_of_PhysicalMemoryRegion, vector_of_unsigned_char
from tormo_api.arch import amd64

register_map = getattr(t, "map_arch::Register_to_std::vector<byte>")

DOCSTRINGS = [
    (Context, "A context."),
    (Context.asid, "The ASID -> int"),
    (Context.registers, "A dictionary of all root registers and their values -> dict"),
    (PhysicalMemoryRegion, "A physical memory region."),
    (PhysicalMemoryRegion.begin, "The begin address of the physical memory region -> int"),
    (PhysicalMemoryRegion.size, "The size of the physical memory region -> int"),
    (register_map, None),
    (vector_of_PhysicalMemoryRegion, None),
]


@pytest.mark.parametrize("documented, docstring", DOCSTRINGS, ids=docstring_id)
def test_docstring(documented, docstring):
    assert shown(documented) == docstring


def byte_list(data):
    values = vector_of_unsigned_char()
    values.extend(data)
    return values


def region(begin, size):
    made = PhysicalMemoryRegion()
    made.begin, made.size = begin, size
    return made


def test_defaults_and_default_repr():
    context, memory = Context(), PhysicalMemoryRegion()
    assert (context.asid, len(context.registers)) == (0, 0)
    assert (memory.begin, memory.size) == (0, 0)
    assert repr(context).startswith("<tormo_api.Context object at ")
    assert repr(memory).startswith("<tormo_api.PhysicalMemoryRegion object at ")


@pytest.mark.parametrize(
    "candidate, found",
    [
        (region(0x1000, 0), True),
        (region(0x1000, 1), False),
        (region(0x2000, 0), False),
        (0x1000, False),
    ],
)
def test_region_membership_compares_begin_and_size(candidate, found):
    regions = vector_of_PhysicalMemoryRegion()
    regions.append(region(0x1000, 0))
    assert (candidate in regions) is found


def test_register_map_is_keyed_and_ordered_by_register_id():
    context = Context()
    context.asid = 2**64 - 1
    for register in (amd64.rcx, amd64.rax, amd64.rbx):
        context.registers[register] = byte_list([register.id])
    assert [entry.key().name for entry in context.registers] == ["rax", "rbx", "rcx"]
    assert [context.registers[register].to_bytearray for register in (amd64.rax, amd64.rcx)] == [b"\0", b"\2"]
    assert (amd64.rdx in context.registers, "rax" in context.registers) == (False, False)
    with pytest.raises(TypeError, match="Invalid index type"):
        context.registers["rax"] = byte_list([1])
    with pytest.raises(TypeError, match="Invalid assignment"):
        context.registers[amd64.rax] = b"\1"


def test_register_bytes_are_a_reference_into_the_context():
    context = Context()
    context.registers[amd64.rax] = byte_list(b"ab")
    kept = context.registers[amd64.rax]
    kept.append(ord("c"))
    assert context.registers[amd64.rax].to_string == "abc"
    # Removed through the map: a copy of its own.
    del context.registers[amd64.rax]
    assert (kept.to_string, len(context.registers)) == ("abc", 0)
    # Replaced through its owner: the old entry is gone.
    context.registers[amd64.rbx] = byte_list(b"x")
    held = context.registers[amd64.rbx]
    context.registers = register_map()
    with pytest.raises(KeyError):
        len(held)


def test_refused_values_leave_the_object_unchanged():
    memory = region(1, 2)
    for assign in (lambda: setattr(memory, "begin", -1), lambda: setattr(memory, "size", 2**64)):
        with pytest.raises(OverflowError):
            assign()
    with pytest.raises(TypeError):
        Context().registers = {}
    assert (memory.begin, memory.size) == (1, 2)
