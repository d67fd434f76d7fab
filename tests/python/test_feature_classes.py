"""Classes of the search-in-memory events, memory-history accesses, transition data and filter
ranges: read-only values whose only constructor makes the default one."""

import pytest

import tormo_api as t
from class_checks import assert_enumeration

CLASS_DOCSTRINGS = [
    (t.NewEvent, "Event that occurs when a new match is written"),
    (t.FirstAccessEvent, "Event that occurs when a new match is read"),
    (t.AccessEvent, "Event that occurs when an existing match is accessed"),
    (t.DelEvent, "Event that occurs when an existing match is overwritten"),
    (t.SearchEventKind, "Kind of an event of a search in memory"),
    (
        t.SearchEvent,
        "Event of a search in memory, of any kind: a new match written (new), a match read that the search did not "
        "know (first_access), a known match read (access) or overwritten (deletion). start_address is set for new "
        "and first_access events, access_offset and access_size for access events.",
    ),
    (t.vector_of_SearchEvent, None),
    (t.Operation, "Operation type of a memory access"),
    (t.MemoryAccess, "A memory access from the memory history"),
    (t.vector_of_MemoryAccess, None),
    (t.Order, "Order value "),
    (t.Mode, "Mode of a transition"),
    (t.TransitionData, "Data of a transition in the trace"),
    (t.RingFilterPolicy, "Ring policy to filter"),
    (t.FilterRange, "A filter range"),
    (t.vector_of_FilterRange, None),
]


@pytest.mark.parametrize("cls, docstring", CLASS_DOCSTRINGS, ids=lambda value: getattr(value, "__name__", None))
def test_class_docstrings(cls, docstring):
    assert cls.__doc__ == docstring


ENUMERATIONS = [
    (t.SearchEventKind, [("new", 0), ("first_access", 1), ("access", 2), ("deletion", 3)]),
    (t.Operation, [("unknown", 0), ("read", 1), ("write", 2), ("execute", 3)]),
    (t.Order, [("unordered", 0), ("ascending", 1), ("descending", 2)]),
    (
        t.Mode,
        [
            ("x86_64", 0),
            ("x86_32", 1),
            ("x86_16", 2),
            ("AArch64_A64", 3),
            ("AArch64_A32", 4),
            ("AArch64_T32", 5),
            ("AArch32_A32", 6),
            ("AArch32_T32", 7),
        ],
    ),
    (t.RingFilterPolicy, [("AllRings", 0), ("R3Only", 1), ("R0Only", 2)]),
]


@pytest.mark.parametrize("enumeration, values", ENUMERATIONS, ids=lambda value: getattr(value, "__name__", None))
def test_enumerations(enumeration, values):
    assert_enumeration(enumeration, values)


# The properties of each class in their order, with the default value of each.
DEFAULTS = [
    (t.NewEvent, [("match_id", 0), ("transition_id", 0), ("start_address", 0), ("virtual_address", None)]),
    (t.FirstAccessEvent, [("match_id", 0), ("transition_id", 0), ("start_address", 0), ("virtual_address", None)]),
    (
        t.AccessEvent,
        [("match_id", 0), ("transition_id", 0), ("access_offset", 0), ("access_size", 0), ("virtual_address", None)],
    ),
    (t.DelEvent, [("match_id", 0), ("transition_id", 0), ("virtual_address", None)]),
    (
        t.SearchEvent,
        [
            ("kind", t.SearchEventKind.new),
            ("match_id", 0),
            ("transition_id", 0),
            ("start_address", None),
            ("access_offset", None),
            ("access_size", None),
            ("virtual_address", None),
        ],
    ),
    (
        t.MemoryAccess,
        [
            ("row_id", 0),
            ("transition", 0),
            ("physical_address", 0),
            ("virtual_address", None),
            ("size", 0),
            ("operation", t.Operation.unknown),
        ],
    ),
    (
        t.TransitionData,
        [
            ("pc", t.VirtualAddress()),
            ("is_instruction", False),
            ("mode", t.Mode.x86_64),
            ("data", []),
            ("instruction_description", ""),
            ("exception_description", ""),
        ],
    ),
    (t.FilterRange, [("begin", 0), ("end", 0)]),
]


def plain(value):
    """What a property holds, as a Python value: an optional's value, a list's elements."""
    if type(value).__name__.startswith("Optional"):
        return value.value
    if type(value).__name__.startswith("vector_of_"):
        return list(value)
    return value


@pytest.mark.parametrize("cls, defaults", DEFAULTS, ids=lambda value: getattr(value, "__name__", None))
def test_defaults_and_read_only_properties(cls, defaults):
    made = cls()
    properties = [name for name, value in vars(cls).items() if isinstance(value, property)]
    assert properties == [name for name, _ in defaults]
    for name, default in defaults:
        value = getattr(made, name)
        assert plain(value) == default and type(plain(value)) is type(default), name
        assert getattr(cls, name).__doc__ is None
        with pytest.raises(AttributeError):
            setattr(made, name, value)


@pytest.mark.parametrize(
    "cls", [t.NewEvent, t.FirstAccessEvent, t.AccessEvent, t.DelEvent, t.SearchEvent, t.MemoryAccess]
)
def test_virtual_address_is_the_owners_own(cls):
    event = cls()
    event.virtual_address.value = t.VirtualAddress(t.SegmentRegister.fs, 16)
    assert event.virtual_address.value == t.VirtualAddress(t.SegmentRegister.fs, 16)
    event.virtual_address.value.offset = 32
    assert event.virtual_address.value.offset == 32
    event.virtual_address.value = None
    assert event.virtual_address.value is None


def test_transition_data_members_are_the_owners_own():
    data = t.TransitionData()
    data.pc.offset = 0x1000
    data.data.extend([0x90, 0xC3])
    assert (data.pc, list(data.data)) == (t.VirtualAddress(0x1000), [0x90, 0xC3])


@pytest.mark.parametrize(
    "vector, cls",
    [
        (t.vector_of_SearchEvent, t.SearchEvent),
        (t.vector_of_MemoryAccess, t.MemoryAccess),
        (t.vector_of_FilterRange, t.FilterRange),
    ],
)
def test_lists_hold_default_values_made_from_python(vector, cls):
    values = vector()
    assert cls() not in values
    values.append(cls())
    assert cls() in values and type(values[0]) is cls
