"""Building values field by field, and checking refused field assignments."""
import pytest


def made(cls, **fields):
    """A new value of cls with the given fields assigned one after the other."""
    value = cls()
    for name, field in fields.items():
        setattr(value, name, field)
    return value


def check_refused_assignment(owner, field, value, error):
    """Assigning value to the field raises error and leaves the field as it was."""
    before = repr(getattr(owner, field))
    with pytest.raises(error):
        setattr(owner, field, value)
    assert repr(getattr(owner, field)) == before
