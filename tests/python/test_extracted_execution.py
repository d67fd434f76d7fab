"""execution_point and execution_range: constructors, comparisons, validity, begin and end."""

import pytest

from comparison_table import EQUAL, GREATER, LESS, comparisons
from tormo_api import execution_point, execution_range, vector_of_execution_point

ALL_ONES = 2**64 - 1


def point_fields(point):
    return (point.run_name, point.sequence_identifier, point.instruction_index)


def range_fields(r):
    return (r.run_name, r.sequence_identifier, r.instruction_index, r.range)


@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: execution_point(), ("", ALL_ONES, 0)),
        (lambda: execution_point(5), ("Execution run", 5, 0)),
        (lambda: execution_point(5, -1), ("Execution run", 5, -1)),
        (lambda: execution_point(sequence_identifier=5, instruction_index=2**31 - 1), ("Execution run", 5, 2**31 - 1)),
        (lambda: execution_point("r", ALL_ONES, -(2**31)), ("r", ALL_ONES, -(2**31))),
        (lambda: execution_point(run_name="r", sequence_identifier=2, instruction_index=3), ("r", 2, 3)),
    ],
)
def test_point_constructors(make, expected):
    assert point_fields(make()) == expected


@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: execution_range(), ("", 0, 0, 0)),
        (lambda: execution_range(5), ("Execution run", 5, -1, 1)),
        (lambda: execution_range(5, 3), ("Execution run", 5, -1, 3)),
        (lambda: execution_range(5, 3, 2), ("Execution run", 5, 2, 3)),
        (lambda: execution_range(sequence_identifier=5, range=0), ("Execution run", 5, -1, 0)),
        (lambda: execution_range("r", 5), ("r", 5, -1, 1)),
        (lambda: execution_range("r", 5, 2, 0), ("r", 5, 0, 2)),
        (lambda: execution_range("r", 5, instruction_index=4), ("r", 5, 4, 1)),
    ],
)
def test_range_constructors(make, expected):
    assert range_fields(make()) == expected


@pytest.mark.parametrize(
    "make, error",
    [
        (lambda: execution_point(-1), OverflowError),
        (lambda: execution_point(2**64), OverflowError),
        (lambda: execution_point(1, 2**31), OverflowError),
        (lambda: execution_point("r", 1), TypeError),
        (lambda: execution_point(1.5), TypeError),
        (lambda: execution_range(1, -1), OverflowError),
        (lambda: execution_range(1, 2, 3, 4), TypeError),
        (lambda: execution_range("r"), TypeError),
    ],
)
def test_constructor_errors(make, error):
    with pytest.raises(error):
        make()


@pytest.mark.parametrize(
    "set_field, error",
    [
        (lambda p: setattr(p, "sequence_identifier", -1), OverflowError),
        (lambda p: setattr(p, "instruction_index", -(2**31) - 1), OverflowError),
        (lambda p: setattr(p, "run_name", 5), TypeError),
    ],
)
def test_property_write_errors(set_field, error):
    point = execution_point(1, 2)
    with pytest.raises(error):
        set_field(point)
    assert point_fields(point) == ("Execution run", 1, 2)


@pytest.mark.parametrize(
    "a, b, expected",
    [
        (execution_point("r", 2, 3), execution_point("r", 2, 3), EQUAL),
        (execution_point("r", 2, 3), execution_point("r", 2, 4), LESS),
        # The run name decides first, as bytes; a proper prefix sorts first.
        (execution_point("a", 9, 9), execution_point("b", 0, 0), LESS),
        (execution_point("r", 0, 0), execution_point("rr", 0, 0), LESS),
        (execution_point("\u00e9", 0, 0), execution_point("z", 0, 0), GREATER),
        # Sequences unsigned, instructions signed: the whole sequence (-1) before instruction 0.
        (execution_point("r", ALL_ONES, 0), execution_point("r", 0, 0), GREATER),
        (execution_point("r", 2, -1), execution_point("r", 2, 0), LESS),
        (execution_point(), execution_point("", ALL_ONES, 0), EQUAL),
        (execution_range(5, 3), execution_range(5, 3), (True, False)),
        (execution_range(5, 3), execution_range(5, 3, -1), (True, False)),
        (execution_range(5, 3), execution_range("r", 5, 3), (False, True)),
    ],
)
def test_comparisons(a, b, expected):
    assert comparisons(a, b, len(expected)) == expected


def test_ranges_are_not_ordered():
    with pytest.raises(TypeError):
        execution_range() < execution_range()


@pytest.mark.parametrize(
    "value, valid",
    [
        (execution_point(), False),
        (execution_point(0), True),
        (execution_point("", ALL_ONES - 1, -5), True),
        (execution_range(), True),
        (execution_range("", ALL_ONES, 0, 5), False),
        (execution_range(ALL_ONES, 0), False),
    ],
)
def test_validity(value, valid):
    assert value.valid() is valid


@pytest.mark.parametrize(
    "r, begin, end",
    [
        (execution_range(), ("", 0, 0), ("", 0, 0)),
        (execution_range(5), ("Execution run", 5, -1), ("Execution run", 6, -1)),
        (execution_range(5, 3), ("Execution run", 5, -1), ("Execution run", 8, -1)),
        (execution_range(5, 3, 2), ("Execution run", 5, 2), ("Execution run", 5, 5)),
        (execution_range("r", 5, 0, 7), ("r", 5, 7), ("r", 5, 7)),
        # Sequences wrap at 2^64; instructions add in signed 32-bit arithmetic, low 32 bits of the range.
        (execution_range(ALL_ONES - 1, 3), ("Execution run", ALL_ONES - 1, -1), ("Execution run", 1, -1)),
        (execution_range(5, 1, 2**31 - 1), ("Execution run", 5, 2**31 - 1), ("Execution run", 5, -(2**31))),
        (execution_range(5, 2**32 + 2, 1), ("Execution run", 5, 1), ("Execution run", 5, 3)),
    ],
)
def test_begin_and_end(r, begin, end):
    assert point_fields(r.begin()) == begin
    assert point_fields(r.end()) == end


def test_points_are_values():
    point = execution_point(5)
    points = vector_of_execution_point()
    points.append(point)
    point.sequence_identifier = 6
    assert points[0].sequence_identifier == 5
    assert execution_point(5, 0) in points and execution_point(5, 1) not in points
