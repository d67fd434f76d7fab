"""Ctrl-C while a call waits: a real SIGINT sent to a script in a child interpreter ends the
wait with the handler's exception, and leaves the connection as each kind of call says.

The stand-in holds the call interrupted: it delays its answer and, once the call has reached
it, is stopped (SIGSTOP) until the script has reported, so that only the interrupt can end the
wait. Each wait for the script is bounded, as a hang guard only."""

import contextlib
import json
import signal
import socket
import sys
import textwrap
import time

import pytest

from standin import recording
from standin_process import REPLY_SECONDS, JsonLineChild

# Runs the pieces of code it reads, one JSON line each, in one namespace, and answers each
# with its `result` or what it raised.
SCRIPT = r"""
import json, os, signal, sys
import tormo_api

# As in an interpreter started from a terminal, whatever the test runner was started from: a
# shell hands a command started in the background SIGINT ignored, and its children inherit that.
signal.signal(signal.SIGINT, signal.default_int_handler)

namespace = {"tormo_api": tormo_api, "port": int(sys.argv[1]),
             "open_files": lambda: len(os.listdir("/proc/self/fd"))}
print("ready", flush=True)
for line in sys.stdin:
    namespace.pop("result", None)
    try:
        # Compiled first: an exec of source text that raises KeyboardInterrupt would make
        # the interpreter end by SIGINT when it exits.
        exec(compile(json.loads(line)["code"], "<piece>", "exec"), namespace)
        reply = {"result": namespace.get("result")}
    except BaseException as raised:
        reply = {"raised": type(raised).__name__, "message": str(raised)}
    print(json.dumps(reply), flush=True)
"""

INTERRUPTED = {"raised": "KeyboardInterrupt", "message": ""}
CONNECT = "c = tormo_api.tormo_connection(port=port)"


class Script(JsonLineChild):
    """The script, connected to nothing yet, for a server on `port`."""

    def __init__(self, port):
        super().__init__([sys.executable, "-W", "error", "-c", SCRIPT, str(port)])
        assert self.first_line == "ready"

    def run(self, code):
        return self.command(code=textwrap.dedent(code))

    def start(self, code):
        """Sends a piece of code without waiting for its outcome."""
        self.process.stdin.write((json.dumps({"code": textwrap.dedent(code)}) + "\n").encode())
        self.process.stdin.flush()

    def outcome(self):
        return json.loads(self._read_line(REPLY_SECONDS))

    def interrupt(self):
        self.process.send_signal(signal.SIGINT)
        return self.outcome()


@pytest.fixture
def script(standin):
    child = Script(standin.port)
    yield child
    assert child.stop() == 0


@contextlib.contextmanager
def stopped(process):
    """The process frozen: what it has not answered stays unanswered meanwhile."""
    process.send_signal(signal.SIGSTOP)
    try:
        yield
    finally:
        process.send_signal(signal.SIGCONT)


def wait_for_request(standin, method):
    deadline = time.monotonic() + REPLY_SECONDS
    while method not in standin.requests():
        assert time.monotonic() < deadline, f"{method} never reached the stand-in"


def interrupt_call(standin, script, method, code):
    """Runs `code` in the script and sends SIGINT once its call of `method` waits for the
    stand-in, which does not answer it meanwhile; gives the script's outcome."""
    standin.command(cmd="rule", action="delay", seconds=10, method=method, times=1)
    standin.command(cmd="clear-log")
    script.start(code)
    wait_for_request(standin, method)
    with stopped(standin.process):
        return script.interrupt()


# A call of each way of waiting: a classic service (its failures mapped into the library's
# exceptions) and typed requests (their failures as the RPC library's).
CALLS = {
    "classic service": ("NetworkService.call", "result = c.run_get_transition_count()"),
    "typed request": ("StackEvents.framesAtCtx", "result = [f.start.id for f in c.stack_get_frames_at_ctx(15, 10)]"),
}


@pytest.mark.parametrize("method, call", CALLS.values(), ids=CALLS.keys())
def test_sigint_ends_a_call_and_the_connection_answers_the_next(standin, script, method, call):
    script.run(CONNECT)
    expected = script.run(call)
    assert "result" in expected
    assert interrupt_call(standin, script, method, call) == INTERRUPTED
    assert script.run(call) == expected


# The waits of a construction: the opening's own, the ping, the last feature fetched.
CONSTRUCTION_WAITS = ["TormoServer.debugger", "TormoServer.ping", "TormoServer.stackEvents"]


@pytest.mark.parametrize("method", CONSTRUCTION_WAITS)
def test_sigint_ends_a_construction_and_leaves_nothing_open(standin, script, method):
    # The files open without a connection, once the module has opened one.
    script.run(f"{CONNECT}; c.disconnect(); del c; before = open_files()")
    assert interrupt_call(standin, script, method, CONNECT) == INTERRUPTED
    assert script.run("result = open_files() - before") == {"result": 0}
    assert script.run(f"{CONNECT}; result = c.run_get_transition_count()") == {"result": recording.TRANSITION_COUNT}


def test_sigint_ends_a_construction_that_no_server_answers_and_closes_its_socket():
    with socket.create_server(("127.0.0.1", 0)) as listener:
        listener.settimeout(REPLY_SECONDS)
        script = Script(listener.getsockname()[1])
        try:
            script.start(CONNECT)
            accepted, _ = listener.accept()
            with accepted:
                assert script.interrupt() == INTERRUPTED
                accepted.settimeout(REPLY_SECONDS)
                # What the client sent, then the end of its connection.
                while accepted.recv(4096):
                    pass
        finally:
            assert script.stop() == 0


# No match in the recording: no callable runs while the advance waits (a SIGINT handled in a
# callable is that callable's exception, which ends its search).
UNMATCHED_PATTERN = "b'\\x01\\x23\\x45\\x67\\x89\\xab\\xcd\\xef'"


def test_sigint_ends_a_search_advance_and_the_search_goes_on(standin, script):
    script.run(f"""
        c = tormo_api.tormo_connection(port=port)
        def note(event):
            raise AssertionError("no event expected")
        search = c.search_in_memory_request({UNMATCHED_PATTERN}, note, note, note, note)
    """)
    assert interrupt_call(standin, script, "Query.advance", "c.search_in_memory_advance(search, 100)") == INTERRUPTED
    assert script.run("""
        while not c.search_in_memory_advance(search, 100):
            pass
        result = c.run_get_transition_count()
    """) == {"result": recording.TRANSITION_COUNT}


def test_a_signal_handler_cannot_use_a_connection_while_a_call_waits(standin, script):
    script.run("""
        import signal
        c = tormo_api.tormo_connection(port=port)
        refused = []
        def closing(signum, frame):
            try:
                c.disconnect()
            except RuntimeError as e:
                refused.append(str(e))
            raise KeyboardInterrupt
        signal.signal(signal.SIGINT, closing)
    """)
    assert interrupt_call(standin, script, "NetworkService.call", "c.run_get_transition_count()") == INTERRUPTED
    assert script.run("result = refused") == {
        "result": ["A signal handler cannot use a connection while a call of its thread waits"]
    }
    assert script.run("result = c.run_get_transition_count()") == {"result": recording.TRANSITION_COUNT}


# Each paged fetch: the code that makes its handle, the call that fetches a page, what tells
# its items apart, the method of the request held, and a page that keeps several batches in
# flight where the client sends several.
PAGED_FETCHES = {
    "memory accesses": (
        "c.memory_history_view_query()",
        "c.memory_history_query_next_n",
        "item.row_id",
        "Query.nextN",
        3 * 500000,
    ),
    "stack events": (
        "c.stack_get_descendant_events_iterator(1)",
        "c.stack_events_iterator_get_events",
        "(str(item.kind), item.frame.start.id, item.stack_event.id)",
        "EventsIterator.events",
        10,
    ),
}


@pytest.mark.parametrize("make, fetch, key, method, page", PAGED_FETCHES.values(), ids=PAGED_FETCHES.keys())
def test_sigint_ends_a_paged_fetch_and_the_next_calls_lose_nothing(standin, script, make, fetch, key, method, page):
    script.run(f"""
        c = tormo_api.tormo_connection(port=port)
        def drain(handle, piece):
            read = []
            while True:
                items = {fetch}(handle, piece)
                read += [{key} for item in items]
                if len(items) < piece:
                    return read
        whole = drain({make}, 2**64 - 1)
        handle = {make}
    """)
    # The interrupt ends the call while the server has answered, or will answer, what it
    # was asked.
    assert interrupt_call(standin, script, method, f"{fetch}(handle, {page})") == INTERRUPTED
    assert script.run("result = drain(handle, 3) == whole and len(whole) > 10") == {"result": True}
