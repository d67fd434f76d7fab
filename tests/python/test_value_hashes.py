"""Hashes of the classes that compare by value: equal values hash equal, so that a set or a
dict holds one of each, however each value was made."""

import types

import pytest

import tormo_api as t
from value_fields import made


def classes_of(module, seen):
    """Every class that module (and its sub-modules, and the classes' own nested classes) holds."""
    for value in vars(module).values():
        if isinstance(value, types.ModuleType) and value.__name__.startswith("tormo_api") and value not in seen:
            seen.add(value)
            yield from classes_of(value, seen)
        elif isinstance(value, type) and value not in seen:
            seen.add(value)
            yield value
            yield from classes_of(value, seen)


def test_no_class_compares_by_value_and_hashes_by_identity():
    classes = list(classes_of(t, set()))
    assert t.VirtualAddress in classes and t.Breakpoint in classes
    by_identity = [
        cls.__qualname__ for cls in classes if cls.__eq__ is not object.__eq__ and cls.__hash__ is object.__hash__
    ]
    assert by_identity == []


def linear(offset, unused_index):
    """A linear address whose segment index, which its equality ignores, is set anyway."""
    return made(t.VirtualAddress, offset=offset, segment_index=unused_index)


def binary(*areas):
    value = made(t.MappedBinary, binary_id="/bin/ls", base_address=0x400000)
    for begin, size in areas:
        value.memory_areas.append(made(t.MappedMemoryArea, begin=begin, size=size))
    return value


SYMBOL = dict(valid=True, source_name="ls", rva=0x10)

# Two ways to one value: equal, yet two objects.
EQUAL = {
    "linear address": lambda: (t.VirtualAddress(0x10), t.VirtualAddress(0x10)),
    "linear address, ignored segment index": lambda: (linear(0x10, 0), linear(0x10, 7)),
    "register address": lambda: (
        t.VirtualAddress(t.SegmentRegister.fs, 8),
        made(t.VirtualAddress, segment_register=t.SegmentRegister.fs, offset=8, segment_index=3),
    ),
    "selector address": lambda: (
        t.VirtualAddress(0x33, 8),
        made(t.VirtualAddress, segment_index=0x33, offset=8, segment_register=t.SegmentRegister.selector),
    ),
    "physical address": lambda: (t.PhysicalAddress(5), made(t.PhysicalAddress, offset=5, valid=True)),
    "logical range of linear addresses": lambda: (
        t.logical_address_range(linear(1, 0), linear(9, 0)),
        t.logical_address_range(linear(1, 4), linear(9, 5)),
    ),
    "execution point of the main run": lambda: (t.execution_point(3, 4), t.execution_point("Execution run", 3, 4)),
    "execution range": lambda: (t.execution_range(3, 2), t.execution_range("Execution run", 3, 2, -1)),
    "symbol, other name and prototype": lambda: (
        made(t.Symbol, **SYMBOL, name="main", prototype="int main()"),
        made(t.Symbol, **SYMBOL, name="start"),
    ),
    "memory area": lambda: (made(t.MappedMemoryArea, begin=1, size=2), made(t.MappedMemoryArea, size=2, begin=1)),
    "memory area reached through its binary": lambda: (
        binary((1, 2)).memory_areas[0],
        made(t.MappedMemoryArea, begin=1, size=2),
    ),
    "mapped binary": lambda: (binary((1, 2), (8, 8)), binary((1, 2), (8, 8))),
    "breakpoint": lambda: (made(t.Breakpoint, id=2, addr=0x401000), made(t.Breakpoint, addr=0x401000, id=2)),
}


@pytest.mark.parametrize("pair", EQUAL.values(), ids=EQUAL.keys())
def test_equal_values_hash_equal_and_meet_in_sets_and_dicts(pair):
    first, second = pair()
    assert first == second and first is not second
    assert hash(first) == hash(second)
    assert len({first, second}) == 1
    assert {first: "found"}[second] == "found"


# Values that differ in one field their equality compares: the hash reads that field too.
UNEQUAL = {
    "address offset": lambda: (t.VirtualAddress(0x10), t.VirtualAddress(0x11)),
    "address register": lambda: (t.VirtualAddress(t.SegmentRegister.fs, 8), t.VirtualAddress(t.SegmentRegister.gs, 8)),
    "selector index": lambda: (t.VirtualAddress(0x33, 8), t.VirtualAddress(0x2B, 8)),
    "physical validity": lambda: (t.PhysicalAddress(5), made(t.PhysicalAddress, offset=5)),
    "logical range end": lambda: (t.logical_address_range(1, 0x10, 4), t.logical_address_range(1, 0x10, 5)),
    "point run": lambda: (t.execution_point("a", 3, 4), t.execution_point("b", 3, 4)),
    "point instruction": lambda: (t.execution_point(3, 4), t.execution_point(3, 5)),
    "range size": lambda: (t.execution_range(3, 2), t.execution_range(3, 3)),
    "range instruction": lambda: (t.execution_range(3, 2, 0), t.execution_range(3, 2, 1)),
    "symbol source": lambda: (made(t.Symbol, **SYMBOL), made(t.Symbol, **{**SYMBOL, "source_name": "libc"})),
    "symbol rva": lambda: (made(t.Symbol, **SYMBOL), made(t.Symbol, **{**SYMBOL, "rva": 0x11})),
    "area size": lambda: (made(t.MappedMemoryArea, begin=1, size=2), made(t.MappedMemoryArea, begin=1, size=3)),
    "binary areas": lambda: (binary((1, 2)), binary((1, 2), (1, 2))),
    "binary base": lambda: (binary(), made(t.MappedBinary, binary_id="/bin/ls")),
    "breakpoint address": lambda: (made(t.Breakpoint, id=2, addr=1), made(t.Breakpoint, id=2, addr=2)),
}


@pytest.mark.parametrize("pair", UNEQUAL.values(), ids=UNEQUAL.keys())
def test_a_field_that_equality_compares_changes_the_hash(pair):
    first, second = pair()
    assert first != second
    assert hash(first) != hash(second)
    assert len({first, second}) == 2
