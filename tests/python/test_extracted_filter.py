"""Criteria of a sequence search: the three enumerations, criterion and its list, whose
membership compares only the fields a criterion's type gives a meaning to."""

import pytest

from docstring_table import docstring_id, shown
from tormo_api import criterion, criterion_accuracy, criterion_effect, criterion_type, vector_of_criterion
from value_fields import check_refused_assignment, made

VALID_FOR_PATTERNS = "(Valid if type == symbol/cbinary)"

DOCSTRINGS = [
    (criterion_type, "Allows to define the type of a criterion"),
    (criterion_effect, "Allows to tweak the meaning of a criterion"),
    (criterion_accuracy, "Allows to define the accuracy of a criterion"),
    (
        criterion,
        "Criterion to search on.\n\nWARNING: This object is an 'union-like' struct.\n"
        "The optional members to set depend on the value of the member 'type'.",
    ),
    (criterion.type, "Type of the criterion (Always valid) -> criterion_type"),
    (criterion.effect, "Effect (Always valid) -> criterion_effect"),
    (criterion.pattern, f"The pattern to match {VALID_FOR_PATTERNS} -> string"),
    (criterion.accuracy, f"Accuracy of the criterion {VALID_FOR_PATTERNS} -> criterion_accuracy"),
    (criterion.case_sensitive, f"Whether the match is case sensitive or not {VALID_FOR_PATTERNS} -> bool"),
    (criterion.address, "Address (Valid if type == address) -> int"),
    (vector_of_criterion, None),
]


@pytest.mark.parametrize("documented, docstring", DOCSTRINGS, ids=docstring_id)
def test_docstring(documented, docstring):
    assert shown(documented) == docstring


@pytest.mark.parametrize(
    "enum, values",
    [
        (criterion_type, [("symbol", 0), ("binary", 1), ("address", 2)]),
        (criterion_effect, [("match", 0), ("invert_match", 1)]),
        (criterion_accuracy, [("exact", 0), ("contains", 1), ("regexp", 2)]),
    ],
)
def test_enumeration_values(enum, values):
    assert [(name, int(value)) for name, value in enum.names.items()] == values


def fields(value):
    return (value.type, value.effect, value.pattern, value.accuracy, value.case_sensitive, value.address)


def test_default_criterion_and_its_default_repr():
    value = criterion()
    assert fields(value) == (criterion_type.symbol, criterion_effect.match, "", criterion_accuracy.exact, False, 0)
    assert repr(value).startswith("<tormo_api.criterion object at ")


SYMBOL = dict(type=criterion_type.symbol, pattern="main", accuracy=criterion_accuracy.contains, case_sensitive=True)
BINARY = {**SYMBOL, "type": criterion_type.binary}
ADDRESS = dict(type=criterion_type.address, address=0x401000)


@pytest.mark.parametrize(
    "listed, candidate, found",
    [
        # Fields the type gives no meaning to take no part.
        (ADDRESS, {**ADDRESS, "pattern": "other", "accuracy": criterion_accuracy.regexp}, True),
        (SYMBOL, {**SYMBOL, "address": 1}, True),
        (BINARY, {**BINARY, "address": 1}, True),
        # Those it gives a meaning to do.
        (ADDRESS, {**ADDRESS, "address": 0x401001}, False),
        (SYMBOL, {**SYMBOL, "pattern": "Main"}, False),
        (SYMBOL, {**SYMBOL, "accuracy": criterion_accuracy.exact}, False),
        (BINARY, {**BINARY, "case_sensitive": False}, False),
        # The type and the effect always count.
        (SYMBOL, BINARY, False),
        (ADDRESS, {**ADDRESS, "effect": criterion_effect.invert_match}, False),
        (SYMBOL, {**SYMBOL, "effect": criterion_effect.invert_match}, False),
    ],
)
def test_list_membership_compares_what_the_type_gives_a_meaning_to(listed, candidate, found):
    criteria = vector_of_criterion()
    criteria.append(made(criterion, **listed))
    assert (made(criterion, **candidate) in criteria) is found
    assert ("main" in criteria) is False


@pytest.mark.parametrize(
    "field, value, error",
    [
        ("type", 2, TypeError),
        ("effect", criterion_accuracy.contains, TypeError),
        ("pattern", 5, TypeError),
        ("address", -1, OverflowError),
        ("address", 2**64, OverflowError),
    ],
)
def test_refused_assignments_leave_the_field(field, value, error):
    check_refused_assignment(made(criterion, **ADDRESS), field, value, error)
