"""Shared helpers of the Python tests."""
import subprocess
import sys
import textwrap

import pytest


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
