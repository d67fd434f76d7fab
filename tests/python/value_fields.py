"""Building values field by field, and checking refused field assignments."""

import pytest


def made(cls, **fields):
    """A new value of cls with the given fields assigned one after the other."""
    value = cls()
    for name, field in fields.items():
        setattr(value, name, field)
    return value


def state_of(value):
    """What two reads of a value can be compared by: its text form; for a class without one,
    the states of its elements (a list or a map) or of its properties (an optional's value
    included). The default text names the Python object, which says nothing of the value."""
    cls = type(value)
    if cls.__repr__ is not object.__repr__:
        return repr(value)
    if hasattr(cls, "__len__"):
        return [state_of(item) for item in value]
    return {name: state_of(getattr(value, name)) for name, member in vars(cls).items() if isinstance(member, property)}


def check_refused_assignment(owner, field, value, error):
    """Assigning value to the field raises error and leaves the field as it was."""
    before = state_of(getattr(owner, field))
    with pytest.raises(error):
        setattr(owner, field, value)
    assert state_of(getattr(owner, field)) == before
