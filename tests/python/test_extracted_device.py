"""Device ranges and memory accesses: defaults, access flags, equality in lists, text forms."""

import pytest

from docstring_table import docstring_id, shown
from tormo_api import (
    PhysicalAddress,
    SegmentRegister,
    VirtualAddress,
    memory_access,
    memory_range,
    port_range,
    vector_of_memory_access,
    vector_of_memory_range,
    vector_of_port_range,
)
from value_fields import check_refused_assignment, made

FLAGS = ("read", "write", "allocation", "free", "execution")

DOCSTRINGS = [
    (memory_range, "A memory range used by a device."),
    (memory_range.description, "Description of the memory range -> string"),
    (memory_range.physical_address, "Start address in physical mode -> int"),
    (memory_range.length, "Length of the range, in bytes -> int"),
    (port_range, "A port range used by a device."),
    (port_range.description, "Description of the port range -> string"),
    (port_range.port, "Start port -> int"),
    (port_range.length, "Length of the range, in ports -> int"),
    (memory_access, "Represents a memory access."),
    (memory_access.run_id, "Run identifier where the memory access occurred -> integer"),
    (memory_access.timestamp, "Timestamp for this memory access -> integer"),
    (memory_access.instruction_index, "Instruction index for this memory access -> integer"),
    (memory_access.logical, "Logical address used to access the memory -> VirtualAddress"),
    (memory_access.physical, "Physical address used of the memory -> PhysicalAddress"),
    (memory_access.size, "Size of the memory access -> integer"),
    (memory_access.tsc, "Tsc timestamp of the memory access -> integer"),
    (memory_access.read, "True if the memory was accessed for reading -> boolean"),
    (memory_access.write, "True if the memory was accessed for writing -> boolean"),
    (memory_access.allocation, "True if this is an allocation type of access -> boolean"),
    (memory_access.free, "True if this is a deallocation type of access -> boolean"),
    (memory_access.execution, "True if the memory was accessed for execution -> boolean"),
    (memory_access.content, "Content of the memory after the access -> integer"),
    (vector_of_memory_range, None),
    (vector_of_port_range, None),
    (vector_of_memory_access, None),
]


@pytest.mark.parametrize("documented, docstring", DOCSTRINGS, ids=docstring_id)
def test_docstring(documented, docstring):
    assert shown(documented) == docstring


def test_defaults():
    memory, ports, access = memory_range(), port_range(), memory_access()
    start = memory.physical_address
    assert (memory.description, start.valid, start.offset, memory.length) == ("", False, 0, 0)
    assert (ports.description, ports.port, ports.length) == ("", 0, 0)
    numbers = (access.run_id, access.timestamp, access.instruction_index, access.size, access.content, access.tsc)
    logical = access.logical
    assert numbers == (0,) * 6
    assert (logical.segment_register, logical.segment_index, logical.offset) == (SegmentRegister.none, 0, 0)
    assert (access.physical.valid, access.physical.offset) == (False, 0)
    # Access type 0: a read.
    assert [getattr(access, flag) for flag in FLAGS] == [True, False, False, False, False]


@pytest.mark.parametrize("flag", FLAGS)
def test_access_flags_are_read_only(flag):
    access = memory_access()
    with pytest.raises(AttributeError):
        setattr(access, flag, True)
    assert access.read


@pytest.mark.parametrize(
    "owner, field, value, error",
    [
        (port_range(), "port", 65536, OverflowError),
        (port_range(), "length", -1, OverflowError),
        (memory_range(), "length", 2**64, OverflowError),
        (memory_range(), "physical_address", VirtualAddress(), TypeError),
        (memory_access(), "logical", PhysicalAddress(), TypeError),
        (memory_access(), "tsc", "1", TypeError),
    ],
)
def test_refused_assignments_leave_the_field(owner, field, value, error):
    check_refused_assignment(owner, field, value, error)


ACCESS = dict(run_id=1, timestamp=2, instruction_index=3, size=4, content=0xAB, tsc=5)


@pytest.mark.parametrize(
    "cls, listed, candidate, found",
    [
        (memory_access, ACCESS, {**ACCESS, "tsc": 99}, True),
        (memory_access, ACCESS, {**ACCESS, "content": 0xAC}, False),
        (memory_access, ACCESS, {**ACCESS, "logical": VirtualAddress(SegmentRegister.fs, 0)}, False),
        (memory_access, ACCESS, {**ACCESS, "physical": PhysicalAddress(0)}, False),
        (memory_range, dict(description="d", length=4), dict(description="d", length=4), True),
        (memory_range, dict(description="d", length=4), dict(description="e", length=4), False),
        (memory_range, dict(physical_address=PhysicalAddress(1)), dict(physical_address=PhysicalAddress(2)), False),
        (port_range, dict(description="d", port=0x60, length=4), dict(description="d", port=0x60, length=4), True),
        (port_range, dict(description="d", port=0x60, length=4), dict(description="d", port=0x60, length=5), False),
    ],
)
def test_list_membership_follows_equality(cls, listed, candidate, found):
    lists = {
        memory_access: vector_of_memory_access,
        memory_range: vector_of_memory_range,
        port_range: vector_of_port_range,
    }
    values = lists[cls]()
    values.append(made(cls, **listed))
    assert (made(cls, **candidate) in values) is found


TEXT_FORMS = [
    (memory_range(), "memory_range(description=, physical_address=phy:0, length=0x0)"),
    (
        made(memory_range, description="vga", physical_address=PhysicalAddress(0xA0000), length=0x20000),
        "memory_range(description=vga, physical_address=phy:0xa0000, length=0x20000)",
    ),
    (port_range(), "port_range(description=, port=0x0, length=0)"),
    (
        made(port_range, description="kbd", port=0x60, length=65535),
        "port_range(description=kbd, port=0x60, length=65535)",
    ),
    (
        memory_access(),
        "memory_access(run_id=0, timestamp=0, instruction_index=0, logical=lin:0, physical=phy:0, size=0, type=read, "
        "content=0)",
    ),
    (
        made(memory_access, **ACCESS, logical=VirtualAddress(SegmentRegister.ds, 0x10), physical=PhysicalAddress(0x20)),
        "memory_access(run_id=1, timestamp=2, instruction_index=3, logical=ds:0x10, physical=phy:0x20, size=4, "
        "type=read, content=0xab)",
    ),
    # Only the low 32 bits of the size are shown.
    (
        made(memory_access, size=2**32 + 1),
        "memory_access(run_id=0, timestamp=0, instruction_index=0, logical=lin:0, "
        "physical=phy:0, size=1, type=read, content=0)",
    ),
]


@pytest.mark.parametrize("value, text", TEXT_FORMS, ids=[text for _, text in TEXT_FORMS])
def test_text_form(value, text):
    assert repr(value) == str(value) == text


def test_addresses_are_references_into_the_access():
    accesses = vector_of_memory_access()
    accesses.append(memory_access())
    logical, physical = accesses[0].logical, accesses[0].physical
    logical.offset, physical.offset = 0x10, 0x20
    assert (accesses[0].logical.offset, accesses[0].physical.offset) == (0x10, 0x20)
    ranges = memory_range()
    start = ranges.physical_address
    ranges.physical_address = PhysicalAddress(7)
    assert (start.valid, start.offset) == (True, 7)
