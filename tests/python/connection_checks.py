"""Shared pieces of the tests of the connection's method groups against the stand-in, and the
pattern of a whole error message that the other tests use too."""

import re

import classic_calls
import tormo_api as t
from docstring_table import method_doc, shown


def exactly(message):
    """A `pytest.raises` match pattern for this message alone, its characters taken literally."""
    return f"^{re.escape(message)}$"


def calls(standin):
    """Interface.method of every request since the last look."""
    return [name for name, _, _ in classic_calls.calls(standin)]


def check_group_docstrings(docstrings, name):
    """The method `name` of a group table {name: (signature, text)} shows its docstring; the
    group's methods are bound in the table's order."""
    assert shown(getattr(t.tormo_connection, name)) == method_doc(docstrings[name])
    bound = [method for method in vars(t.tormo_connection) if method in docstrings]
    assert bound == list(docstrings)
