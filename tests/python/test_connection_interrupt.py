"""Ctrl-C while a call waits: a real SIGINT sent to a script in a child interpreter ends the
wait with the handler's exception, and leaves the connection as each kind of call says. Every
bound method is driven through every wait it makes on the server.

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
from dataclasses import dataclass

import pytest

import tormo_api
from conftest import SANITIZER_REPORTS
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
        self.send({"code": textwrap.dedent(code)})

    def outcome(self):
        return json.loads(self._read_line(REPLY_SECONDS))

    def interrupt(self):
        """Sends SIGINT and gives the outcome; `latency` is how long that outcome took."""
        sent = time.monotonic()
        self.process.send_signal(signal.SIGINT)
        outcome = self.outcome()
        self.latency = time.monotonic() - sent
        return outcome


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


# Ctrl-C ends a wait within about a tenth of a second. The fastest of a few tries is bounded:
# one try on a loaded machine may wait long for the processor, all of them do not.
LATENCY_TRIES = 5
LATENCY_SECONDS = 1.0 * (3 if SANITIZER_REPORTS is not None else 1)


def test_ctrl_c_ends_a_wait_within_a_second(standin, script):
    method, call = CALLS["classic service"]
    script.run(CONNECT)
    latencies = []
    for _ in range(LATENCY_TRIES):
        assert interrupt_call(standin, script, method, call) == INTERRUPTED
        latencies.append(script.latency)
    assert min(latencies) < LATENCY_SECONDS, latencies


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


@dataclass(frozen=True)
class Call:
    """A call of a bound method in the script, where `c` is a connection and `t` the module;
    `setup` readies what it needs (run anew before each call), on a server of that kind."""

    code: str
    setup: str = ""
    server: str = "trace"
    # Why the method never waits on the server, for one that cannot be made to.
    never_waits: str = None


# The module's names, and arguments that the stand-in's recording answers.
PRELUDE = """
t = tormo_api
data = t.vector_of_unsigned_char()
data.extend([1, 2, 3])
def note(event):
    pass
"""
DATA = recording.DATA_BASE
DATA_PHYSICAL = recording.translate(DATA)
HELLO = DATA + 0x800
DEMO = "'/usr/bin/demo'"
EVENTS = "events = c.stack_get_descendant_events_iterator(1)"
FILTER = "query = c.filter_query(t.vector_of_Process(), t.RingFilterPolicy.AllRings, 0, 3000)"
HISTORY = "history = c.memory_history_view_query()"
SEARCH = "search = c.search_in_memory_request('Hello', note, note, note, note)"
BOOKMARK = "mark = c.add_bookmark(100, 'start').id"

# Every bound method of the connection class (test_every_bound_method_is_in_the_table).
BOUND_METHODS = {
    # Classic services.
    "run_get_transition_count": Call("c.run_get_transition_count()"),
    "run_get_execution_point_by_tsc": Call(f"c.run_get_execution_point_by_tsc({recording.tsc(13)})"),
    "run_get_instructions_range": Call("c.run_get_instructions_range(t.execution_range(10, 2))"),
    "run_get_running_context": Call("c.run_get_running_context(t.execution_point(5, 1))"),
    "run_get_running_context_between": Call("c.run_get_running_context_between(t.execution_range(2, 1))"),
    "run_get_sequence_range": Call("c.run_get_sequence_range(t.execution_range(98, 3))"),
    "run_search_next_memory_use": Call(
        f"c.run_search_next_memory_use(t.execution_point(1, 0), True, True, True, t.VirtualAddress({DATA}), 8)"
    ),
    "run_search_next_memory_use_physical": Call(
        "c.run_search_next_memory_use_physical("
        f"t.execution_point(1, 0), True, True, True, t.PhysicalAddress({DATA_PHYSICAL}), 8)"
    ),
    "run_search_next_register_use": Call(
        "c.run_search_next_register_use(t.execution_point(1, 0), True, True, False, 'rcx')"
    ),
    "run_search_operand": Call("c.run_search_operand(t.execution_point(4, 1), 1)"),
    "run_search_sequences": Call("c.run_search_sequences(t.execution_range(0, 100), t.search_request(t.criterion()))"),
    "memory_get_history_between": Call(
        f"c.memory_get_history_between(t.PhysicalAddress({DATA_PHYSICAL}), t.PhysicalAddress({DATA_PHYSICAL + 16}))"
    ),
    "memory_get_history_between_partial": Call(
        "c.memory_get_history_between_partial(t.MemoryHistoryQuery(), t.PhysicalAddressRange())"
    ),
    "memory_get_history_instruction": Call("c.memory_get_history_instruction(t.execution_point(3, 2))"),
    "memory_get_physical_address": Call(
        f"c.memory_get_physical_address(t.execution_point(7, 0), t.VirtualAddress({HELLO}))"
    ),
    "memory_get_physical_memory_range": Call(
        "c.memory_get_physical_memory_range("
        f"5, t.logical_address_range(t.VirtualAddress({DATA}), t.VirtualAddress({DATA + 16})))"
    ),
    "memory_search_buffer": Call(
        "c.memory_search_buffer("
        f"t.execution_point(0, 0), t.VirtualAddress({DATA}), t.VirtualAddress({DATA + 0xFFF}), 'Hello')"
    ),
    "replay_available_physical_memory": Call("c.replay_available_physical_memory()"),
    "replay_read_cpu_context": Call("c.replay_read_cpu_context(1001)"),
    "replay_read_virtual_buffer": Call(f"c.replay_read_virtual_buffer(5, t.VirtualAddress({HELLO}), 12)"),
    "replay_read_physical_buffer": Call(f"c.replay_read_physical_buffer(4, t.PhysicalAddress({DATA_PHYSICAL}), 8)"),
    "ossi_query_current_process": Call("c.ossi_query_current_process(1500)"),
    "ossi_query_current_process_mapping": Call("c.ossi_query_current_process_mapping(5)"),
    "ossi_query_current_symbol_context": Call("c.ossi_query_current_symbol_context(9)"),
    "ossi_query_kernel_mapping": Call("c.ossi_query_kernel_mapping(5)"),
    "ossi_query_symbol_context": Call(f"c.ossi_query_symbol_context(7, {recording.DEMO.base_address + 0x1040})"),
    "stack_query_next_stack_switch": Call("c.stack_query_next_stack_switch(0)"),
    "stack_query_previous_stack_switch": Call("c.stack_query_previous_stack_switch(1001)"),
    "string_get_history": Call("c.string_get_history(3, True, 30)"),
    "string_search_by_content": Call("c.string_search_by_content(t.StringsContainQuery('a', 1))"),
    "string_search_in_range": Call("c.string_search_in_range(t.StringsRangeQuery(t.TransitionRange(0, 1), 1))"),
    "taint_cancel_taint": Call("c.taint_cancel_taint()"),
    "taint_query_taint_changes": Call("c.taint_query_taint_changes(t.TaintQuery())"),
    "taint_query_taint_progress": Call("c.taint_query_taint_progress()"),
    "taint_query_taint_states": Call("c.taint_query_taint_states(t.TaintQuery())"),
    "taint_query_taint_warnings": Call("c.taint_query_taint_warnings(t.TaintQuery())"),
    "taint_start_taint": Call("c.taint_start_taint(t.TaintBuilder())"),
    "analysis_get_framebuffer_information": Call("c.analysis_get_framebuffer_information()"),
    "analysis_get_logs": Call("c.analysis_get_logs()"),
    "hardware_analysing_dump_file": Call("c.hardware_analysing_dump_file('e1000', '')"),
    "sequence_get_all_static_annotations": Call("c.sequence_get_all_static_annotations()"),
    "sequence_set_dynamic_annotations": Call(
        f"c.sequence_set_dynamic_annotations('{recording.RUN_NAME}', t.sequence_in_run())"
    ),
    "sequence_set_static_annotations": Call("c.sequence_set_static_annotations(t.vector_of_mini_sequence())"),
    "sequence_test_and_set_static_annotations": Call(
        "c.sequence_test_and_set_static_annotations(t.vector_of_mini_sequence(), t.vector_of_mini_sequence())"
    ),
    "server_get_info": Call("c.server_get_info()"),
    "server_set_service_timeout": Call("c.server_set_service_timeout(0)"),
    # Contexts.
    "replay_read_partial_virtual_buffer": Call(
        f"c.replay_read_partial_virtual_buffer(5, t.VirtualAddress({HELLO}), 12)"
    ),
    "replay_write_physical_buffer": Call(
        f"c.replay_write_physical_buffer(7, t.PhysicalAddress({DATA_PHYSICAL}), data)"
    ),
    "replay_write_virtual_buffer": Call(f"c.replay_write_virtual_buffer(7, t.VirtualAddress({DATA}), data)"),
    "ossi_query_current_thread": Call("c.ossi_query_current_thread(5)"),
    "ossi_query_owner_process_of_current_thread": Call("c.ossi_query_owner_process_of_current_thread(5)"),
    "transition_data": Call("c.transition_data(5)"),
    # Operating-system information and types.
    "ossi_query_binary_data_symbols": Call(f"c.ossi_query_binary_data_symbols({DEMO}, 0, 10)"),
    "ossi_query_binary_find_named_types": Call(f"c.ossi_query_binary_find_named_types({DEMO}, 'int')"),
    "ossi_query_binary_function_symbols": Call(f"c.ossi_query_binary_function_symbols({DEMO}, 0, 10)"),
    "ossi_query_binary_info": Call(f"c.ossi_query_binary_info({DEMO})"),
    "ossi_query_binary_parse_types": Call(f"c.ossi_query_binary_parse_types({DEMO}, 1)"),
    "ossi_query_binary_resolve_type": Call(f"c.ossi_query_binary_resolve_type({DEMO}, 'int')"),
    "ossi_query_executed_binaries": Call("c.ossi_query_executed_binaries()"),
    "ossi_query_executed_processes": Call("c.ossi_query_executed_processes()"),
    "ossi_query_os": Call("c.ossi_query_os()"),
    # Stack.
    "stack_get_children_frames": Call("c.stack_get_children_frames(1, t.OptionalUInt64(), 4, False)"),
    "stack_get_descendant_events_iterator": Call("c.stack_get_descendant_events_iterator(1)"),
    "stack_get_frame_ancestors": Call("c.stack_get_frame_ancestors(1, 10)"),
    "stack_get_frames_at_ctx": Call("c.stack_get_frames_at_ctx(15, 10)"),
    "stack_events_iterator_get_events": Call("c.stack_events_iterator_get_events(events, 10)", EVENTS),
    "stack_events_iterator_seek_to_end_of_frame": Call(
        "c.stack_events_iterator_seek_to_end_of_frame(events, 11)", EVENTS
    ),
    "stack_events_iterator_cancel": Call(
        "c.stack_events_iterator_cancel(events)", EVENTS, never_waits="releases the iterator, asks nothing"
    ),
    # Sessions and bookmarks.
    "list_sessions": Call("c.list_sessions()"),
    "ping_session": Call("c.ping_session('default')"),
    "publish_address": Call(f"c.publish_address(t.VirtualAddress({DATA}), 8, 'data')"),
    "publish_transition": Call("c.publish_transition(100)"),
    "add_bookmark": Call("c.add_bookmark(100, 'start')"),
    "bookmark": Call("c.bookmark(mark)", BOOKMARK),
    "delete_bookmark": Call("c.delete_bookmark(mark, 'start')", BOOKMARK),
    "edit_bookmark": Call("c.edit_bookmark(mark, 'start', 'new')", BOOKMARK),
    "list_bookmarks": Call("c.list_bookmarks()"),
    # Debuggers.
    "breakpoint_add": Call("c.breakpoint_add(0x401000)"),
    "breakpoint_list": Call("c.breakpoint_list()"),
    "breakpoint_remove": Call("c.breakpoint_remove(point)", "point = c.breakpoint_add(0x401000)"),
    "trace_debugger_step_out": Call("c.trace_debugger_step_out(15)"),
    "trace_debugger_step_out_backward": Call("c.trace_debugger_step_out_backward(15)"),
    "trace_debugger_step_over": Call("c.trace_debugger_step_over(15)"),
    "trace_debugger_step_over_backward": Call("c.trace_debugger_step_over_backward(15)"),
    "vmi_debugger_pause": Call("c.vmi_debugger_pause()", server="vmi"),
    "vmi_debugger_resume": Call("c.vmi_debugger_resume()", server="vmi"),
    "vmi_debugger_status": Call("c.vmi_debugger_status()", server="vmi"),
    "vmi_debugger_stepi": Call("c.vmi_debugger_stepi()", server="vmi"),
    "trace_debugger_is_available": Call(
        "c.trace_debugger_is_available()", never_waits="answers from the server kind learnt at the connection"
    ),
    "vmi_debugger_is_available": Call(
        "c.vmi_debugger_is_available()", never_waits="answers from the server kind learnt at the connection"
    ),
    # Filters.
    "filter_query": Call(FILTER.partition(" = ")[2]),
    "filter_query_next_n": Call("c.filter_query_next_n(query, 2)", FILTER),
    "filter_query_cancel": Call("c.filter_query_cancel(query)", FILTER, never_waits="releases the query, asks nothing"),
    # Memory history.
    "memory_history_view_reset": Call("c.memory_history_view_reset()"),
    "memory_history_view_query": Call("c.memory_history_view_query()"),
    "memory_history_query_next_n": Call("c.memory_history_query_next_n(history, 10)", HISTORY),
    "memory_history_query_cancel": Call(
        "c.memory_history_query_cancel(history)", HISTORY, never_waits="releases the query, asks nothing"
    ),
    "memory_history_view_filter_by_operation": Call(
        "c.memory_history_view_filter_by_operation(True, False, False)",
        never_waits="notes the filter, which the next query sends",
    ),
    "memory_history_view_filter_by_physical_address": Call(
        "c.memory_history_view_filter_by_physical_address(0, 4096)",
        never_waits="notes the filter, which the next query sends",
    ),
    "memory_history_view_filter_by_transition": Call(
        "c.memory_history_view_filter_by_transition(0, 10)", never_waits="notes the filter, which the next query sends"
    ),
    "memory_history_view_order_by_transition": Call(
        "c.memory_history_view_order_by_transition(t.Order.descending)",
        never_waits="notes the order, which the next query sends",
    ),
    # Search in memory.
    "search_in_memory_advance": Call("c.search_in_memory_advance(search, 100)", SEARCH),
    "search_in_memory_progress": Call("c.search_in_memory_progress(search)", SEARCH),
    "search_in_memory_request": Call(
        SEARCH.partition(" = ")[2], never_waits="notes the search, which its first advance sends"
    ),
    "search_in_memory_request_filtered": Call(
        "c.search_in_memory_request_filtered('Hello', 0, 3000, note, note, note, note)",
        never_waits="notes the search, which its first advance sends",
    ),
    "search_in_memory_cancel": Call(
        "c.search_in_memory_cancel(search)", SEARCH, never_waits="releases the search, asks nothing"
    ),
    "search_in_memory_stream": Call(
        "c.search_in_memory_stream('Hello', 0, 3000, 100)",
        never_waits="notes the search, which the stream's first pull sends",
    ),
    # Streams: made without a request; each pull of a reader is the page method's request.
    "memory_history_query_stream": Call(
        "c.memory_history_query_stream(history, 10)", HISTORY, never_waits="makes the stream, whose pulls ask"
    ),
    "filter_query_stream": Call(
        "c.filter_query_stream(query, 2)", FILTER, never_waits="makes the stream, whose pulls ask"
    ),
    "stack_events_iterator_stream": Call(
        "c.stack_events_iterator_stream(events, 2)", EVENTS, never_waits="makes the stream, whose pulls ask"
    ),
    "string_search_by_content_stream": Call(
        "c.string_search_by_content_stream(t.StringsContainQuery('a', 1))",
        never_waits="makes the stream, whose pulls ask",
    ),
    "string_search_in_range_stream": Call(
        "c.string_search_in_range_stream(t.StringsRangeQuery(t.TransitionRange(0, 1), 1))",
        never_waits="makes the stream, whose pulls ask",
    ),
    # The rest.
    "prototypes_parse": Call("c.prototypes_parse('int f(int a);')"),
    "disconnect": Call("c.disconnect()", never_waits="closes the connection without a word to the server"),
}
WAITING = {name: call for name, call in BOUND_METHODS.items() if call.never_waits is None}
NEVER_WAITING = {name: call for name, call in BOUND_METHODS.items() if call.never_waits is not None}


def test_every_bound_method_is_in_the_table():
    bound = {name for name in dir(tormo_api.tormo_connection) if not name.startswith("_")}
    assert sorted(BOUND_METHODS) == sorted(bound)


def requests_of(standin, script, call):
    """The methods ("Interface.method") that a call sends, in order, each once."""
    script.run(call.setup)
    standin.command(cmd="clear-log")
    reply = script.run(call.code)
    assert "result" in reply, reply
    return list(dict.fromkeys(standin.requests()))


@pytest.mark.parametrize("call", WAITING.values(), ids=WAITING.keys())
def test_sigint_ends_every_wait_of_every_method(standin, script, call):
    standin.command(cmd="server-kind", kind=call.server)
    script.run(CONNECT + PRELUDE)
    sent = requests_of(standin, script, call)
    assert sent
    # Wherever the call waits: a request held holds the requests pipelined on its answer too.
    for method in sent:
        script.run(call.setup)
        assert interrupt_call(standin, script, method, call.code) == INTERRUPTED, method
    assert script.run("result = c.run_get_transition_count()") == {"result": recording.TRANSITION_COUNT}


def test_the_methods_that_never_wait_return_while_the_server_is_frozen(standin, script):
    script.run(CONNECT + PRELUDE)
    for call in NEVER_WAITING.values():
        script.run(call.setup)
    standin.command(cmd="clear-log")
    with stopped(standin.process):
        for name, call in NEVER_WAITING.items():
            reply = script.run(call.code)
            assert "result" in reply, (name, reply)
    assert standin.requests() == []
