"""Shared helpers of the Python tests."""
import os
import subprocess
import sys
import textwrap

import pytest

from standin_process import REPO, JsonLineChild, StandIn

# The stand-in is a top-level package of the repository; tests import its recording to
# predict its answers.
if REPO not in sys.path:
    sys.path.insert(0, REPO)


def run_child(code):
    """Runs code in a fresh interpreter, with warnings as errors.

    Returns the completed process: a child killed by a signal has a negative return code.
    """
    return subprocess.run(
        [sys.executable, "-W", "error", "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        timeout=120,
        check=False,
    )


@pytest.fixture
def child_python():
    """Runs code in a child interpreter and fails the test unless it exits cleanly."""

    def run(code):
        done = run_child(code)
        assert done.returncode == 0, f"child exited with {done.returncode}\n{done.stdout}\n{done.stderr}"
        return done.stdout

    return run


@pytest.fixture(scope="module")
def standin_process():
    """One stand-in server per test module, in a process of its own."""
    server = StandIn()
    yield server
    server.stop()


@pytest.fixture
def standin(standin_process):
    """The module's stand-in, back at its start-up configuration."""
    assert standin_process.command(cmd="reset") == {"ok": True}
    return standin_process


@pytest.fixture
def collaborator(standin):
    """Another client of the stand-in, in a process of its own (collaborator.py), that
    subscribes to sessions and holds bookmark locks as a Vardel client does."""
    other = JsonLineChild([sys.executable, os.path.join(REPO, "tests", "python", "collaborator.py"),
                           str(standin.port)])
    assert other.first_line == "ready"
    yield other
    assert other.stop() == 0


# The stand-in's own tests talk to it through pycapnp, which carries its own Cap'n Proto:
# loaded beside tormo_api's, the first one loaded wins some of the other's symbols, and a
# connection closed by tormo_api runs pycapnp's code. They run in a pytest of their own
# (`pytest tests/python/standin`), never in the same process as tormo_api's connections.
collect_ignore = ["standin"]


@pytest.fixture
def connection(standin):
    """A connection to the module's stand-in, its construction requests already out of the log."""
    # Imported here: the stand-in's own tests, under this folder too, must not load it.
    import tormo_api

    connection = tormo_api.tormo_connection(port=standin.port)
    standin.command(cmd="clear-log")
    yield connection
    connection.disconnect()
