"""Shared pieces of the tests of the connection's method groups against the stand-in."""
import pytest

import tormo_api as t
from docstring_table import method_doc, shown


@pytest.fixture
def connection(standin):
    """A connection to the module's stand-in, its construction requests out of the log."""
    connection = t.tormo_connection(port=standin.port)
    standin.command(cmd="clear-log")
    yield connection
    connection.disconnect()


def calls(standin):
    """Interface.method of every request since the last look."""
    return [f"{e['interface']}.{e['method']}" for e in standin.command(cmd="log", clear=True)["log"]]


def check_group_docstrings(docstrings, name):
    """The method `name` of a group table {name: (signature, text)} shows its docstring; the
    group's methods are bound in the table's order."""
    assert shown(getattr(t.tormo_connection, name)) == method_doc(docstrings[name])
    bound = [method for method in vars(t.tormo_connection) if method in docstrings]
    assert bound == list(docstrings)
