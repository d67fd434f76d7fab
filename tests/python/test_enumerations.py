"""Enumerations made from numbers: every number of the C++ type's range makes a value, named or
not, that behaves as one; a number outside it raises ValueError and makes nothing."""

import copy
import pickle

import pytest

import tormo_api as t

U8, U16, U32, I32 = (0, 2**8 - 1), (0, 2**16 - 1), (0, 2**32 - 1), (-(2**31), 2**31 - 1)

# Each enumeration of the module and the range of its C++ type's numbers.
RANGES = {
    "criterion_type": U8,
    "criterion_effect": U8,
    "criterion_accuracy": U8,
    "PropagationDirection": U8,
    "ResultGranularity": U8,
    "TaintQueryType": U8,
    "TaintResultOrder": U8,
    "TaintProgressStatus": U8,
    "QueryDirection": U8,
    "SearchEventKind": U8,
    "level_type": U8,
    "SegmentRegister": U8,
    "LiftingWarning": U16,
    "ForwardTaintingWarning": U16,
    "BackwardTaintingWarning": U16,
    "StackFrameStartType": U16,
    "StackFrameEndType": U16,
    "TypeDescriptionKind": U16,
    "OpenTypeResultKind": U16,
    "RegisterCategory": U32,
    "register_category": U32,
    "StackEventKind": U32,
    "Operation": U32,
    "Order": U32,
    "Mode": U32,
    "RingFilterPolicy": U32,
    "OsFamily": U32,
    "OsArchi": U32,
    "OsVersion": U32,
    "ParserAddressType": U32,
    "ParserSegmentRegister": U32,
    "symbolic_type": U32,
    "ServerMode": U32,
    "ServerArch": U32,
    "VmiStatus": I32,
    "BookmarkEditResultStatus": I32,
}


def enumerations():
    return sorted(
        {
            cls
            for cls in vars(t).values()
            if isinstance(cls, type) and issubclass(cls, int) and cls.__module__ == "tormo_api"
        },
        key=lambda cls: cls.__name__,
    )


def test_the_table_has_every_enumeration():
    assert sorted(cls.__name__ for cls in enumerations()) == sorted(RANGES)


ROWS = [(cls, *RANGES.get(cls.__name__, (0, 0))) for cls in enumerations()]
ROW_IDS = [cls.__name__ for cls, _, _ in ROWS]


@pytest.mark.parametrize("cls, lowest, highest", ROWS, ids=ROW_IDS)
def test_a_number_of_the_range_makes_a_value(cls, lowest, highest):
    for number in {lowest, lowest + 1, highest - 1, highest, *cls.values}:
        value = cls(number)
        assert type(value) is cls and value == number
        assert repr(value) == f"tormo_api.{cls.__name__}({number})"
        for back in (pickle.loads(pickle.dumps(value)), copy.deepcopy(value)):
            assert type(back) is cls and back == number and repr(back) == repr(value)


OUTSIDE = [lambda low, high: high + 1, lambda low, high: low - 1, lambda low, high: 2**62, lambda low, high: -(2**70)]


@pytest.mark.parametrize("cls, lowest, highest", ROWS, ids=ROW_IDS)
def test_a_number_outside_the_range_is_refused(cls, lowest, highest):
    for outside in OUTSIDE:
        number = outside(lowest, highest)
        with pytest.raises(ValueError) as refused:
            cls(number)
        assert str(refused.value) == f"{number} is not a valid {cls.__name__}: its values are {lowest} to {highest}"
    # By any way of making an int: the object cannot hold so large a number.
    with pytest.raises(ValueError, match=f"^{cls.__name__} cannot hold a number that large$"):
        int.__new__(cls, 2**62)


def test_the_numbers_are_read_as_int_reads_them():
    assert t.SegmentRegister("42") == 42 and t.SegmentRegister(True) == 1 and t.SegmentRegister() == 0
    assert t.SegmentRegister("ff", 16) == 255
    with pytest.raises(ValueError, match="^256 is not a valid SegmentRegister"):
        t.SegmentRegister("100", 16)
    with pytest.raises(TypeError):
        t.SegmentRegister([])
    with pytest.raises(TypeError, match="not a subtype of SegmentRegister"):
        t.SegmentRegister.__new__(t.ServerMode, 1)


def test_an_unnamed_value_of_the_range_travels_as_an_argument():
    address = t.VirtualAddress(t.SegmentRegister(255), 0x10)
    assert address.segment_register == 255 and type(address.segment_register) is t.SegmentRegister
