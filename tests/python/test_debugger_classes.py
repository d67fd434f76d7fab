"""Classes of the debugger methods' answers: breakpoints, their list, the live machine's state."""

import pytest

import tormo_api as t
from class_checks import assert_assignment_refused, assert_enumeration
from docstring_table import shown

BREAKPOINT_LIST = getattr(t, "vector_of_TormoConnection::Breakpoint")


def breakpoint_(breakpoint_id, addr):
    made = t.Breakpoint()
    made.id, made.addr = breakpoint_id, addr
    return made


def test_docstrings():
    assert shown(t.Breakpoint).startswith("A Breakpoint.")
    assert shown(t.Breakpoint.id) == "ID of the breakpoint -> integer"
    assert shown(t.Breakpoint.addr) == "Address of the breakpoint -> integer"
    assert BREAKPOINT_LIST.__doc__ is None
    assert shown(t.VmiStatus).startswith("Running state of live debugge VM")


def test_vmi_status_values():
    assert_enumeration(t.VmiStatus, [("Running", 0), ("Break", 1), ("Pause", 2), ("Unknown", 3)])


def test_a_new_breakpoint_is_zero_and_equals_another_new_one():
    made = t.Breakpoint()
    assert (made.id, made.addr) == (0, 0)
    assert made == t.Breakpoint()


EQUALITY = {
    "same id and address": (breakpoint_(1, 0x401000), True),
    "same address, other id": (breakpoint_(2, 0x401000), False),
    "same id, other address": (breakpoint_(1, 0x401004), False),
    "another type": ((1, 0x401000), False),
}


@pytest.mark.parametrize("other, equal", EQUALITY.values(), ids=EQUALITY.keys())
def test_equality_takes_both_fields_and_membership_follows(other, equal):
    first = breakpoint_(1, 0x401000)
    assert (first == other) is equal
    assert (first != other) is not equal
    listed = BREAKPOINT_LIST()
    listed.append(first)
    assert (other in listed) is equal


def test_a_list_element_is_a_reference_into_the_list():
    listed = BREAKPOINT_LIST()
    listed.extend([breakpoint_(1, 0x10), breakpoint_(2, 0x20)])
    listed[1].id = 7
    assert [(b.id, b.addr) for b in listed] == [(1, 0x10), (7, 0x20)]


@pytest.mark.parametrize("name", ["id", "addr"])
@pytest.mark.parametrize("value, error", [(-1, OverflowError), (1 << 64, OverflowError), ("1", TypeError)])
def test_a_value_that_is_no_unsigned_64_bit_integer_is_refused(name, value, error):
    assert_assignment_refused(t.Breakpoint, name, value, error)
