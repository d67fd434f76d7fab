"""A stand-in that ends during a test fails that test alone, with how it ended and what it
wrote on its standard error; the tests after it get a fresh one."""

import os

pytest_plugins = ["pytester"]

HERE = os.path.dirname(os.path.abspath(__file__))

TESTS = """
import signal

import pytest


@pytest.mark.parametrize("stop", [None, signal.SIGABRT, signal.SIGKILL], ids=["kept", "SIGABRT", "SIGKILL"])
def test_one(standin, stop):
    assert standin.command(cmd="rule", action="drop", method="TormoServer.ping") == {"ok": True}
    if stop is not None:
        standin.process.send_signal(stop)
        standin.process.wait()


def test_next(standin):
    # A fresh stand-in, or the same one reset.
    assert standin.command(cmd="log")["log"] == []
"""


def test_a_stand_in_that_ends_fails_its_test_alone(pytester, monkeypatch):
    with open(os.path.join(HERE, "conftest.py")) as conftest:
        pytester.makeconftest(conftest.read())
    pytester.makepyfile(test_cases=TESTS)
    path = os.pathsep.join([HERE, os.environ.get("PYTHONPATH", "")])
    monkeypatch.setenv("PYTHONPATH", path)
    # Warnings as errors, as the suite runs: a stand-in left unclosed would fail a later test.
    result = pytester.runpytest_subprocess("-p", "no:cacheprovider", "-v", "-W", "error")
    result.assert_outcomes(passed=4, errors=2)
    output = result.stdout.str()
    for case in ("test_one[SIGABRT]", "test_one[SIGKILL]"):
        assert f"ERROR at teardown of {case}" in output, output
    assert "the stand-in ended during the test: the child ended (killed by SIGKILL)" in output, output
    # What the stand-in wrote as it crashed: the Python stacks where it was.
    assert "the child ended (killed by SIGABRT); its standard error:\nFatal Python error: Aborted" in output, output
