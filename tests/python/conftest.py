"""Shared helpers of the Python tests."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap

import pytest

from standin_process import REPO, JsonLineChild, StandIn

# The stand-in is a top-level package of the repository; tests import its recording to
# predict its answers.
if REPO not in sys.path:
    sys.path.insert(0, REPO)


# Under the sanitizers (their runtime preloaded, as the sanitizer build runs this suite), a
# child process's report would reach its test only as an exit status, which a test expecting
# the child to fail accepts: children write their reports to files instead, and the run fails
# on any. This process's own reports end the run where they happen.
SANITIZER_REPORTS = None
if "asan" in os.environ.get("LD_PRELOAD", ""):
    SANITIZER_REPORTS = tempfile.mkdtemp(prefix="tormo-sanitizer-reports-")
    for variable, prefix in (("ASAN_OPTIONS", "asan"), ("UBSAN_OPTIONS", "ubsan")):
        options = os.environ.get(variable, "")
        os.environ[variable] = f"{options}:log_path={os.path.join(SANITIZER_REPORTS, prefix)}".lstrip(":")


def pytest_sessionfinish(session):
    if SANITIZER_REPORTS is None:
        return
    reports = sorted(glob.glob(os.path.join(SANITIZER_REPORTS, "*")))
    for report in reports:
        with open(report, errors="replace") as text:
            sys.stderr.write(f"\nA child process's sanitizer report ({os.path.basename(report)}):\n{text.read()}")
    shutil.rmtree(SANITIZER_REPORTS, ignore_errors=True)
    if reports:
        session.exitstatus = pytest.ExitCode.TESTS_FAILED


# A child interpreter's limit catches a hang, never a slow run: the slowest child takes a few
# seconds alone and several times that on a busy two-core machine, and the sanitizers make the
# module several times slower again.
CHILD_SECONDS = 120 * (5 if SANITIZER_REPORTS is not None else 1)


def run_child(code):
    """Runs code in a fresh interpreter, with warnings as errors.

    Returns the completed process: a child killed by a signal has a negative return code.
    """
    return subprocess.run(
        [sys.executable, "-W", "error", "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        timeout=CHILD_SECONDS,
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


class ModuleStandIn:
    """The stand-in server of a test module, in a process of its own; one that ended is
    replaced by a fresh one for the next test."""

    def __init__(self):
        self.server = None

    def running(self):
        if self.server is not None and self.server.process.poll() is not None:
            self.forget()
        if self.server is None:
            self.server = StandIn()
        return self.server

    def forget(self):
        """Lets go of a stand-in that ended: its process waited for, its pipes closed (left
        open, they would fail whichever test the collector ran in)."""
        self.server.stop()
        self.server = None

    def stop(self):
        if self.server is not None and self.server.process.poll() is None:
            assert self.server.stop() == 0
        elif self.server is not None:
            self.forget()


@pytest.fixture(scope="module")
def standin_process():
    servers = ModuleStandIn()
    yield servers
    servers.stop()


@pytest.fixture
def standin(standin_process):
    """The module's stand-in, back at its start-up configuration. One that ends during the
    test fails that test alone, with how it ended."""
    server = standin_process.running()
    assert server.command(cmd="reset") == {"ok": True}
    yield server
    if server.process.poll() is not None:
        how = server.how_it_ended()
        standin_process.forget()
        pytest.fail(f"the stand-in ended during the test: {how}", pytrace=False)


@pytest.fixture
def collaborator(standin):
    """Another client of the stand-in, in a process of its own (collaborator.py), that
    subscribes to sessions and holds bookmark locks as a Vardel client does."""
    other = JsonLineChild([sys.executable, os.path.join(REPO, "tests", "python", "collaborator.py"), str(standin.port)])
    assert other.first_line == "ready"
    yield other
    assert other.stop() == 0


# The stand-in's own tests talk to it through pycapnp alone; they run in a pytest of their own
# (`pytest tests/python/standin`).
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
