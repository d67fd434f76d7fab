"""The text forms (repr) of the module's classes, exactly as given."""

import pytest

from tormo_api import (
    PhysicalAddress,
    Register,
    SegmentRegister,
    VirtualAddress,
    execution_point,
    execution_range,
    logical_address_range,
)
from tormo_api.arch import amd64, sse2

ALL_ONES = 2**64 - 1


def virtual(register, offset, index=0):
    address = VirtualAddress(register, offset)
    address.segment_index = index
    return address


TEXT_FORMS = [
    # Virtual addresses: zero without prefix, everything else in hexadecimal.
    (VirtualAddress(), "lin:0"),
    (VirtualAddress(16), "lin:0x10"),
    (VirtualAddress(ALL_ONES), "lin:0xffffffffffffffff"),
    (VirtualAddress(5) - 6, "lin:0xffffffffffffffff"),
    (VirtualAddress(SegmentRegister.ds, 16), "ds:0x10"),
    (virtual(SegmentRegister.cs, 0, index=7), "cs:0"),
    (VirtualAddress(SegmentRegister.ss, 0xABC), "ss:0xabc"),
    (VirtualAddress(35, 16), "0x23:0x10"),
    (VirtualAddress(0, 0), "0:0"),
    (VirtualAddress(65535, ALL_ONES), "0xffff:0xffffffffffffffff"),
    (virtual(SegmentRegister.none, 1, index=3), "lin:0x1"),
    # Physical addresses: the validity flag is not shown.
    (PhysicalAddress(), "phy:0"),
    (PhysicalAddress(0), "phy:0"),
    (PhysicalAddress(16), "phy:0x10"),
    (PhysicalAddress(ALL_ONES), "phy:0xffffffffffffffff"),
    (logical_address_range(), "logical_address_range(start=0:0, end=0:0)"),
    (logical_address_range(1, 16, 16), "logical_address_range(start=0x1:0x10, end=0x1:0x20)"),
    (
        logical_address_range(VirtualAddress(1), VirtualAddress(SegmentRegister.fs, 2)),
        "logical_address_range(start=lin:0x1, end=fs:0x2)",
    ),
    # Points: decimal; no brackets for the all-ones sequence, no instruction when negative.
    (execution_point(), "execution_point()"),
    (execution_point("r", ALL_ONES, 3), "execution_point()"),
    (execution_point(5), "execution_point([Execution run@5:0])"),
    (execution_point(5, -1), "execution_point([Execution run@5])"),
    (execution_point("", 0, 0), "execution_point([@0:0])"),
    (execution_point("r", ALL_ONES - 1, 2**31 - 1), "execution_point([r@18446744073709551614:2147483647])"),
    # Ranges name the last position inside them.
    (execution_range(), "execution_range([@0:0])"),
    (execution_range(5), "execution_range([Execution run@5])"),
    (execution_range(5, 0), "execution_range([Execution run@5])"),
    (execution_range(5, 3), "execution_range([Execution run@5-7])"),
    (execution_range(5, 3, 2), "execution_range([Execution run@5:2-4])"),
    (execution_range(5, 1, 2), "execution_range([Execution run@5:2])"),
    (execution_range("r", ALL_ONES, 2, 0), "execution_range()"),
    (execution_range(ALL_ONES - 1, 3), "execution_range([Execution run@18446744073709551614-0])"),
    (execution_range(5, 2, 2**31 - 1), "execution_range([Execution run@5:2147483647-2147483648])"),
    (execution_range(5, ALL_ONES, 1), "execution_range([Execution run@5:1-18446744073709551615])"),
    # Registers.
    (Register._default_instance(), "Register(rax)"),
    (sse2.sse2r_minus, "Register(sse2r-)"),
    (amd64.if_, "Register(if)"),
]


@pytest.mark.parametrize("value, text", TEXT_FORMS, ids=[text for _, text in TEXT_FORMS])
def test_text_form(value, text):
    assert repr(value) == text
    # Only VirtualAddress binds __str__; the others fall back to the same repr.
    assert str(value) == text


def test_run_name_that_is_not_utf8_cannot_be_shown():
    point = execution_point("r", 1, 1)
    point.run_name = b"r\xff"
    with pytest.raises(UnicodeDecodeError):
        repr(point)
