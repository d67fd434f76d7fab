"""Address classes: constructors, comparisons, arithmetic and the segment-register fault."""

import pytest

from comparison_table import EQUAL, GREATER, LESS, comparisons
from tormo_api import PhysicalAddress, SegmentRegister, VirtualAddress, logical_address_range, vector_of_VirtualAddress

SR = SegmentRegister


def fields(address):
    return (address.segment_register, address.segment_index, address.offset)


def with_index(register, index, offset):
    address = VirtualAddress(register, offset)
    address.segment_index = index
    return address


@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: VirtualAddress(), (SR.none, 0, 0)),
        (lambda: VirtualAddress(16), (SR.none, 0, 16)),
        (lambda: VirtualAddress(offset=2**64 - 1), (SR.none, 0, 2**64 - 1)),
        (lambda: VirtualAddress(35, 16), (SR.selector, 35, 16)),
        (lambda: VirtualAddress(segment_index=65535, offset=16), (SR.selector, 65535, 16)),
        (lambda: VirtualAddress(SR.fs, 16), (SR.fs, 0, 16)),
        (lambda: VirtualAddress(segment_register=SR.selector, offset=16), (SR.selector, 0, 16)),
        (lambda: VirtualAddress(SR.none, 16), (SR.none, 0, 16)),
    ],
)
def test_virtual_address_constructors(make, expected):
    address = make()
    assert fields(address) == expected
    assert type(address.segment_register) is SegmentRegister


@pytest.mark.parametrize(
    "make, error",
    [
        (lambda: VirtualAddress(-1), OverflowError),
        (lambda: VirtualAddress(2**64), OverflowError),
        (lambda: VirtualAddress(65536, 0), OverflowError),
        (lambda: VirtualAddress("0"), TypeError),
        (lambda: VirtualAddress(1, 2, 3), TypeError),
        (lambda: VirtualAddress(segment=1, offset=2), TypeError),
        (lambda: PhysicalAddress(-1), OverflowError),
        (lambda: logical_address_range(65536), OverflowError),
        (lambda: logical_address_range(VirtualAddress(1)), TypeError),
    ],
)
def test_constructor_errors(make, error):
    with pytest.raises(error):
        make()


def test_physical_address_constructors():
    assert (PhysicalAddress().valid, PhysicalAddress().offset) == (False, 0)
    assert (PhysicalAddress(16).valid, PhysicalAddress(offset=16).offset) == (True, 16)


@pytest.mark.parametrize(
    "make, start, end",
    [
        (lambda: logical_address_range(), (SR.selector, 0, 0), (SR.selector, 0, 0)),
        (lambda: logical_address_range(1, 16, 16), (SR.selector, 1, 16), (SR.selector, 1, 32)),
        (lambda: logical_address_range(segment=2), (SR.selector, 2, 0), (SR.selector, 2, 0)),
        (lambda: logical_address_range(size=4, offset=2**64 - 2), (SR.selector, 0, 2**64 - 2), (SR.selector, 0, 2)),
        (lambda: logical_address_range(VirtualAddress(5), VirtualAddress(SR.gs, 6)), (SR.none, 0, 5), (SR.gs, 0, 6)),
        (
            lambda: logical_address_range(end=VirtualAddress(6), start=VirtualAddress(5)),
            (SR.none, 0, 5),
            (SR.none, 0, 6),
        ),
    ],
)
def test_logical_address_range_constructors(make, start, end):
    address_range = make()
    assert (fields(address_range.start), fields(address_range.end)) == (start, end)


@pytest.mark.parametrize(
    "a, b, expected",
    [
        (VirtualAddress(5), VirtualAddress(5), EQUAL),
        (VirtualAddress(5), VirtualAddress(6), LESS),
        (VirtualAddress(2**64 - 1), VirtualAddress(0), GREATER),
        # The index counts only for selector addresses.
        (with_index(SR.cs, 1, 16), with_index(SR.cs, 2, 16), EQUAL),
        (VirtualAddress(1, 16), VirtualAddress(2, 16), LESS),
        (VirtualAddress(2, 0), VirtualAddress(1, 100), GREATER),
        # Register number first: selector 0 < none 1 < cs 2 < ... < ss 7.
        (VirtualAddress(65535, 2**64 - 1), VirtualAddress(0), LESS),
        (VirtualAddress(2**64 - 1), VirtualAddress(SR.cs, 0), LESS),
        (VirtualAddress(SR.ss, 0), VirtualAddress(SR.gs, 100), GREATER),
        (PhysicalAddress(16), PhysicalAddress(16), EQUAL),
        (PhysicalAddress(1), PhysicalAddress(2), LESS),
        # Ordered by offset alone, equal only with the same validity.
        (PhysicalAddress(), PhysicalAddress(0), (False, True, True, False, True, False)),
        (logical_address_range(1, 16, 16), logical_address_range(1, 16, 16), (True, False)),
        (logical_address_range(1, 16, 16), logical_address_range(1, 16, 17), (False, True)),
        (logical_address_range(), logical_address_range(0, 0, 0), (True, False)),
    ],
)
def test_comparisons(a, b, expected):
    assert comparisons(a, b, len(expected)) == expected


@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: VirtualAddress(5) - 6, (SR.none, 0, 2**64 - 1)),
        (lambda: VirtualAddress(2**64 - 1) + 1, (SR.none, 0, 0)),
        (lambda: VirtualAddress(35, 16) + 1, (SR.selector, 35, 17)),
        (lambda: VirtualAddress(SR.ds, 16) - (-(2**63)), (SR.ds, 0, 16 + 2**63)),
        (lambda: VirtualAddress(SR.ds, 16) + (2**63 - 1), (SR.ds, 0, 16 + 2**63 - 1)),
    ],
)
def test_virtual_address_arithmetic(make, expected):
    assert fields(make()) == expected


@pytest.mark.parametrize(
    "make, valid, offset",
    [
        (lambda: PhysicalAddress(5) - 6, True, 2**64 - 1),
        (lambda: PhysicalAddress() + 1, False, 1),
        (lambda: PhysicalAddress(2**64 - 1) + 1, True, 0),
    ],
)
def test_physical_address_arithmetic(make, valid, offset):
    address = make()
    assert (address.valid, address.offset) == (valid, offset)


def test_arithmetic_leaves_the_operand_and_in_place_changes_the_object():
    address = VirtualAddress(5)
    moved = address + 3
    assert (address.offset, moved.offset) == (5, 8)
    same = address
    address += 3
    address -= 1
    assert address is same and address.offset == 7


def test_in_place_arithmetic_through_a_reference_changes_the_owner():
    address_range = logical_address_range(1, 16, 16)
    address_range.start += 4
    end = address_range.end
    end -= 2
    assert (address_range.start.offset, address_range.end.offset) == (20, 30)
    addresses = vector_of_VirtualAddress()
    addresses.append(VirtualAddress(1))
    addresses[0] += 1
    assert addresses[0].offset == 2


@pytest.mark.parametrize(
    "operation, error",
    [
        (lambda: 5 + VirtualAddress(1), TypeError),
        (lambda: VirtualAddress(1) + "x", TypeError),
        (lambda: VirtualAddress(1) + VirtualAddress(1), TypeError),
        (lambda: PhysicalAddress(1) - 1.0, TypeError),
        (lambda: VirtualAddress(1) + 2**63, OverflowError),
        (lambda: VirtualAddress(1) < PhysicalAddress(1), TypeError),
    ],
)
def test_arithmetic_refused(operation, error):
    with pytest.raises(error):
        operation()


def test_list_membership_follows_address_equality():
    addresses = vector_of_VirtualAddress()
    addresses.append(with_index(SR.cs, 1, 16))
    assert with_index(SR.cs, 9, 16) in addresses
    assert VirtualAddress(16) not in addresses and 16 not in addresses


# A segment register outside 0-7 has no entry in the table of segment names: the text forms
# name it "unknown".
def test_segment_register_outside_the_enumeration(child_python):
    out = child_python(
        """
        from tormo_api import SegmentRegister, VirtualAddress, logical_address_range
        for value in (8, 9, 255):
            address = VirtualAddress(SegmentRegister(value), 16)
            print(int(address.segment_register), repr(address), str(address))
        address = VirtualAddress(16)
        address.segment_register = SegmentRegister(200)
        print(repr(logical_address_range(address, address)))
        """
    )
    assert out.splitlines() == [
        "8 unknown:0x10 unknown:0x10",
        "9 unknown:0x10 unknown:0x10",
        "255 unknown:0x10 unknown:0x10",
        "logical_address_range(start=unknown:0x10, end=unknown:0x10)",
    ]
