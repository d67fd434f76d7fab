"""The check shared by the tests of enumeration classes."""
import tormo_api


def assert_enumeration(enumeration, values):
    """The enumeration has exactly `values`, (name, number) pairs in registration order, as
    attributes of its class only: none of them is an attribute of the module."""
    assert [(name, int(value)) for name, value in enumeration.names.items()] == values
    assert [name for name, _ in values if hasattr(tormo_api, name)] == []
