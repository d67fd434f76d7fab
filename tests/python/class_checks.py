"""Checks shared by the tests of the module's classes."""

import pytest


def assert_enumeration(enumeration, values):
    """The enumeration has exactly `values`, (name, number) pairs in registration order. That
    no value is exported to the module is checked for every enumeration by test_module."""
    assert [(name, int(value)) for name, value in enumeration.names.items()] == values


def assert_assignment_refused(cls, name, value, error):
    """Assigning `value` to the property `name` of a new `cls` raises `error` and leaves the
    member as it was (the same reference, or an equal value)."""
    made = cls()
    before = getattr(made, name)
    with pytest.raises(error):
        setattr(made, name, value)
    after = getattr(made, name)
    assert after is before or after == before


def assert_arguments_refused(call):
    """The binding library refuses the call's arguments (its ArgumentError, a TypeError)."""
    with pytest.raises(TypeError) as refused:
        call()
    assert type(refused.value).__name__ == "ArgumentError"
