"""Every integer parameter takes an integer-like object (one with __index__): the numpy
integers that a table's column hands out, an IntEnum's members, any class of a script's own.
The number is checked as a Python int of the same value is, and floats and numpy's bools stay
refused."""

import enum

import numpy
import pytest

import tormo_api as t
from class_checks import assert_arguments_refused
from standin import recording as rec
from tormo_api.arch import amd64
from value_fields import made

HELLO = rec.DATA_BASE + 0x800  # "Hello, world"


class Index:
    """An integer-like object of a script's own: no int, only __index__."""

    def __init__(self, number):
        self.number = number

    def __index__(self):
        return self.number


class Transition(enum.IntEnum):
    FIVE = 5
    TWELVE = 12
    HUNDRED = 100


INTEGER_LIKE = {
    "numpy.int64": numpy.int64,
    "numpy.uint16": numpy.uint16,
    "numpy.int8": numpy.int8,
    "IntEnum": Transition,
    "own class": Index,
}

# Each call with its integers made by `number`: what it gives must be what plain ints give.
CALLS = {
    "classic method": lambda c, number: bytes(
        c.replay_read_virtual_buffer(number(5), t.VirtualAddress(HELLO), number(12)).to_bytearray
    ),
    "classic method by keyword": lambda c, number: bytes(
        c.replay_read_cpu_context(ctx_id=number(100)).registers[amd64.rbx].to_bytearray
    ),
    "feature method": lambda c, number: [
        access.transition for access in c.memory_history_query_next_n(c.memory_history_view_query(), number(12))
    ],
    "constructor": lambda c, number: repr(t.VirtualAddress(number(5), number(12))),
    "constructor of two integers": lambda c, number: t.TransitionRange(number(5), number(100)).begin,
    "field": lambda c, number: made(t.String, id=number(12), size=number(5)).size,
    "list item": lambda c, number: list(_appended(number(100))),
    "optional's value": lambda c, number: _optional(number(5)),
}


def _appended(item):
    items = t.vector_of_sequence_node_id()
    items.append(item)
    items.extend([item])
    return items


def _optional(value):
    optional = t.OptionalUInt64()
    optional.value = value
    return optional.value


@pytest.mark.parametrize("number", INTEGER_LIKE.values(), ids=INTEGER_LIKE.keys())
@pytest.mark.parametrize("call", CALLS.values(), ids=CALLS.keys())
def test_an_integer_like_argument_is_taken_as_its_int(connection, call, number):
    def plain(value):
        return int(value)

    assert call(connection, number) == call(connection, plain)


NOT_INTEGERS = {
    "float": 5.0,
    "numpy.float64": numpy.float64(5),
    "numpy.bool": numpy.True_,
    "str": "5",
}


@pytest.mark.parametrize("refused", NOT_INTEGERS.values(), ids=NOT_INTEGERS.keys())
def test_what_has_no_index_stays_refused(connection, refused):
    assert_arguments_refused(lambda: t.TransitionRange(refused, 5))
    assert_arguments_refused(lambda: connection.replay_read_cpu_context(refused))


def test_a_bool_stays_an_int():
    assert t.TransitionRange(True, False).begin == 1


def error_of(call):
    with pytest.raises(Exception) as raised:
        call()
    return type(raised.value), str(raised.value)


OUT_OF_RANGE = {
    "above a 64-bit parameter": (lambda number: t.TransitionRange(number(2**64), 1), 2**64),
    "below an unsigned parameter": (lambda number: t.TransitionRange(number(-1), 1), -1),
}


@pytest.mark.parametrize("call, value", OUT_OF_RANGE.values(), ids=OUT_OF_RANGE.keys())
def test_a_value_out_of_range_is_refused_as_the_same_int_is(call, value):
    kind, message = error_of(lambda: call(lambda n: n))
    assert issubclass(kind, OverflowError), (kind, message)
    assert error_of(lambda: call(Index)) == (kind, message)


def test_an_index_that_raises_passes_its_error_through():
    class Broken:
        def __index__(self):
            raise ZeroDivisionError("no number")

    with pytest.raises(ZeroDivisionError, match="no number"):
        t.TransitionRange(Broken(), 1)
