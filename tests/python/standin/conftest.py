"""Fixtures of the stand-in's tests: one server per test module, reset before each test."""

import os
import sys

import pytest

# The stand-in is a top-level package of the repository.
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
if REPO not in sys.path:
    sys.path.insert(0, REPO)

from standin_client import StandIn  # noqa: E402


@pytest.fixture(scope="module")
def standin_process():
    server = StandIn()
    yield server
    server.stop()


@pytest.fixture
def standin(standin_process):
    assert standin_process.command(cmd="reset") == {"ok": True}
    return standin_process
