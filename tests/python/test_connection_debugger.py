"""Debugger methods against the stand-in: trace-debugger steps, live-machine control and
breakpoints on either debugger."""

import pytest

import tormo_api as t
from connection_checks import calls, check_group_docstrings
from standin import recording as rec
from standin.recording import VmStatus

TRACE_ABSENT = "Trace debugger feature not available"
VMI_ABSENT = "VMI debugger feature not available"
BOTH_ABSENT = "Trace debugger and VMI debugger feature not available"
RAISES = "Throws RuntimeError if the debugger interface is not available."

DOCSTRINGS = {
    "trace_debugger_is_available": (
        "trace_debugger_is_available( (tormo_connection)self) -> bool",
        "Returns True if the trace debugger interface is available.",
    ),
    "trace_debugger_step_out": (
        "trace_debugger_step_out( (tormo_connection)arg1, (int)arg2) -> OptionalUInt64",
        "Step out\n\nExit the current function, eg go to the transition after the ret.\n" + RAISES,
    ),
    "trace_debugger_step_out_backward": (
        "trace_debugger_step_out_backward( (tormo_connection)arg1, (int)arg2) -> OptionalUInt64",
        "Step out backward\n\nExit the current function going backwards, eg go to the call.\n" + RAISES,
    ),
    "trace_debugger_step_over": (
        "trace_debugger_step_over( (tormo_connection)arg1, (int)arg2) -> OptionalUInt64",
        "Step over\n\nOn a call, skip the function and go to the transition after the ret. Otherwise go to the "
        "next transition.\n" + RAISES,
    ),
    "trace_debugger_step_over_backward": (
        "trace_debugger_step_over_backward( (tormo_connection)arg1, (int)arg2) -> OptionalUInt64",
        "Step over backward\n\nIf the previous transition is a ret, skip the function and go to the call. "
        "Otherwise go to the previous transition\n" + RAISES,
    ),
    "vmi_debugger_is_available": (
        "vmi_debugger_is_available( (tormo_connection)self) -> bool",
        "Returns True if the vmi debugger interface is available.",
    ),
    "vmi_debugger_resume": ("vmi_debugger_resume( (tormo_connection)self) -> None", "Unblock the VM."),
    "vmi_debugger_stepi": ("vmi_debugger_stepi( (tormo_connection)self) -> None", "Stepi into the VM"),
    "vmi_debugger_status": (
        "vmi_debugger_status( (tormo_connection)self) -> VmiStatus",
        "Get the running status of the VM",
    ),
    "vmi_debugger_pause": ("vmi_debugger_pause( (tormo_connection)self) -> OptionalUInt64", "Pause the VM"),
    "breakpoint_add": ("breakpoint_add( (tormo_connection)self, (int)addr) -> int", "Add a breakpoint"),
    "breakpoint_remove": (
        "breakpoint_remove( (tormo_connection)self, (int)breakpoint_id) -> bool",
        "Remove a breakpoint",
    ),
    "breakpoint_list": (
        "breakpoint_list( (tormo_connection)self) -> vector_of_TormoConnection::Breakpoint",
        "Get all breakpoints",
    ),
}


@pytest.mark.parametrize("name", DOCSTRINGS)
def test_docstring_and_place(name):
    check_group_docstrings(DOCSTRINGS, name)


def connect(standin, kind):
    assert standin.command(cmd="server-kind", kind=kind)["ok"]
    connection = t.tormo_connection(port=standin.port)
    standin.command(cmd="clear-log")
    return connection


@pytest.fixture
def trace_server(standin):
    connection = connect(standin, "trace")
    yield connection
    connection.disconnect()


@pytest.fixture
def vmi_server(standin):
    connection = connect(standin, "vmi")
    yield connection
    connection.disconnect()


STEPS = {
    "out": lambda c, transition: c.trace_debugger_step_out(transition),
    "over": lambda c, transition: c.trace_debugger_step_over(transition),
    "reverse_out": lambda c, transition: c.trace_debugger_step_out_backward(transition),
    "reverse_over": lambda c, transition: c.trace_debugger_step_over_backward(transition),
}
# Inside a grandchild frame, on the call of a child, right after a child returns, and the
# two ends of the trace.
STEP_FROM = (525, 509, 541, 0, rec.TRANSITION_COUNT - 1, rec.TRANSITION_COUNT)


@pytest.mark.parametrize("kind", STEPS)
def test_a_step_lands_where_the_server_says_or_nowhere(trace_server, kind):
    for transition in STEP_FROM:
        assert STEPS[kind](trace_server, transition).value == rec.step(kind, transition), transition
    # Both answers occur among those starting points.
    assert None in [rec.step(kind, x) for x in STEP_FROM]


def test_steps_take_the_transition_by_position_only(trace_server):
    # The binding library's ArgumentError, a TypeError.
    with pytest.raises(TypeError) as refused:
        trace_server.trace_debugger_step_out(transition=525)
    assert type(refused.value).__name__ == "ArgumentError"
    assert trace_server.trace_debugger_step_out(525).value == rec.step("out", 525)


def test_a_trace_server_offers_the_trace_debugger_alone(standin, trace_server):
    assert trace_server.trace_debugger_is_available() is True
    assert trace_server.vmi_debugger_is_available() is False
    for call in (
        trace_server.vmi_debugger_resume,
        trace_server.vmi_debugger_stepi,
        trace_server.vmi_debugger_status,
        trace_server.vmi_debugger_pause,
    ):
        with pytest.raises(RuntimeError) as failure:
            call()
        assert str(failure.value) == VMI_ABSENT
    assert calls(standin) == []


def test_a_live_server_offers_the_live_debugger_alone(standin, vmi_server):
    assert vmi_server.trace_debugger_is_available() is False
    assert vmi_server.vmi_debugger_is_available() is True
    for step in STEPS.values():
        with pytest.raises(RuntimeError) as failure:
            step(vmi_server, 10)
        assert str(failure.value) == TRACE_ABSENT
    assert calls(standin) == []


def test_run_control_of_the_live_machine(standin, vmi_server):
    assert vmi_server.vmi_debugger_status() == t.VmiStatus.Pause
    assert vmi_server.vmi_debugger_resume() is None
    assert vmi_server.vmi_debugger_status() == t.VmiStatus.Running
    assert vmi_server.vmi_debugger_stepi() is None
    assert vmi_server.vmi_debugger_status() == t.VmiStatus.Break
    # Paused with no breakpoint set, then stopped at the first one.
    assert vmi_server.vmi_debugger_pause().value is None
    assert vmi_server.vmi_debugger_status() == t.VmiStatus.Pause
    first = vmi_server.breakpoint_add(0x401000)
    vmi_server.breakpoint_add(0x401010)
    assert vmi_server.vmi_debugger_pause().value == first
    assert calls(standin) == [
        "VmiDebugger." + m
        for m in (
            "status",
            "resume",
            "status",
            "step",
            "status",
            "pause",
            "status",
            "status",
            "addBreakpoint",
            "status",
            "addBreakpoint",
            "pause",
        )
    ]


STATUSES = {
    "running": (VmStatus.running, t.VmiStatus.Running),
    "breaking": (VmStatus.breaking, t.VmiStatus.Break),
    "pausing": (VmStatus.pausing, t.VmiStatus.Pause),
    "unknown": (VmStatus.unknown, t.VmiStatus.Unknown),
    "a number past the known ones": (7, t.VmiStatus.Unknown),
    "the largest number": (0xFFFF, t.VmiStatus.Unknown),
}


@pytest.mark.parametrize("sent, status", STATUSES.values(), ids=STATUSES.keys())
def test_live_status_values(standin, vmi_server, sent, status):
    assert standin.command(cmd="vm-status", status=sent)["ok"]
    assert vmi_server.vmi_debugger_status() == status


def test_an_answer_without_its_field_reads_as_running_or_no_breakpoint(standin, vmi_server):
    for method in ("VmiDebugger.status", "VmiDebugger.pause"):
        assert standin.command(cmd="rule", action="empty", method=method)["ok"]
    assert vmi_server.vmi_debugger_status() == t.VmiStatus.Running
    assert vmi_server.vmi_debugger_pause().value is None


@pytest.mark.parametrize("kind, debugger", [("trace", "TraceDebugger"), ("vmi", "VmiDebugger")])
def test_breakpoints_on_either_debugger(standin, kind, debugger):
    connection = connect(standin, kind)
    assert [(b.id, b.addr) for b in connection.breakpoint_list()] == []
    ids = [connection.breakpoint_add(addr=address) for address in (0x401030, 0x401000, 0x401030)]
    assert len(set(ids)) == 3
    # In the server's order, each with the id that adding it returned.
    assert [(b.id, b.addr) for b in connection.breakpoint_list()] == list(zip(ids, (0x401030, 0x401000, 0x401030)))
    assert connection.breakpoint_remove(breakpoint_id=ids[1]) is True
    assert connection.breakpoint_remove(ids[1]) is False
    assert [b.id for b in connection.breakpoint_list()] == [ids[0], ids[2]]
    assert {call.split(".")[0] for call in calls(standin)} == {debugger}
    connection.disconnect()


# An answer this large lies outside the storage that the connection keeps for answers: the
# list is read whole before its answer is released and its memory given back. A fresh
# interpreter, whose allocator has not yet raised its threshold for mapping large blocks apart,
# gives that memory back to the system.
@pytest.mark.parametrize("kind", ["trace", "vmi"])
def test_thousands_of_breakpoints_are_listed_whole(standin, child_python, kind):
    assert standin.command(cmd="server-kind", kind=kind)["ok"]
    addresses = range(0x401000, 0x401000 + 20000)
    ids = standin.command(cmd="breakpoints", pcs=list(addresses))["ids"]
    out = child_python(
        f"""
        import tormo_api
        listed = tormo_api.tormo_connection(port={standin.port}).breakpoint_list()
        print([(b.id, b.addr) for b in listed])
        """
    )
    assert out == f"{list(zip(ids, addresses))}\n"


# A list of elements that carry nothing costs the server a few words however many it claims
# (a count within the answer's traversal budget: past it, the reader refuses the answer first).
@pytest.mark.parametrize("kind, debugger", [("trace", "TraceDebugger"), ("vmi", "VmiDebugger")])
def test_a_list_of_breakpoints_that_carry_nothing_is_refused(standin, kind, debugger):
    connection = connect(standin, kind)
    assert standin.command(cmd="rule", action="hollow", method=f"{debugger}.breakpoints", count=512, times=1)["ok"]
    with pytest.raises(RuntimeError, match="^Malformed answer: a list whose elements carry no data$"):
        connection.breakpoint_list()
    added = connection.breakpoint_add(0x401000)
    assert [(b.id, b.addr) for b in connection.breakpoint_list()] == [(added, 0x401000)]
    connection.disconnect()


def test_a_removal_answer_without_its_field_reads_as_not_deleted(standin, trace_server):
    added = trace_server.breakpoint_add(0x401000)
    assert standin.command(cmd="rule", action="empty", method="TraceDebugger.delBreakpoint")["ok"]
    assert trace_server.breakpoint_remove(added) is False


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda c: c.breakpoint_add(0x401000), "Impossible to add breakpoint while VM is running"),
        (lambda c: c.breakpoint_remove(1), "Impossible to remove breakpoint while VM is running"),
    ],
)
def test_a_running_machine_refuses_breakpoint_changes(standin, vmi_server, call, message):
    vmi_server.vmi_debugger_resume()
    standin.command(cmd="clear-log")
    with pytest.raises(RuntimeError) as failure:
        call(vmi_server)
    assert str(failure.value) == message
    assert calls(standin) == ["VmiDebugger.status"]


def test_without_a_debugger_every_method_says_so(standin):
    assert standin.command(cmd="null", feature="debugger")["ok"]
    connection = connect(standin, "trace")
    assert (connection.trace_debugger_is_available(), connection.vmi_debugger_is_available()) == (False, False)
    for call in (
        lambda: connection.breakpoint_add(1),
        lambda: connection.breakpoint_remove(1),
        connection.breakpoint_list,
    ):
        with pytest.raises(RuntimeError) as failure:
            call()
        assert str(failure.value) == BOTH_ABSENT
    assert calls(standin) == []
    connection.disconnect()


@pytest.mark.parametrize("kind", ["trace", "vmi"])
def test_after_disconnect_every_method_says_its_feature_is_absent(standin, kind):
    connection = connect(standin, kind)
    connection.disconnect()
    assert (connection.trace_debugger_is_available(), connection.vmi_debugger_is_available()) == (False, False)
    absent = [(step, TRACE_ABSENT) for step in STEPS.values()]
    absent += [(lambda c: c.vmi_debugger_status(), VMI_ABSENT), (lambda c: c.breakpoint_list(), BOTH_ABSENT)]
    for call, message in absent:
        with pytest.raises(RuntimeError) as failure:
            call(connection, 1) if call in STEPS.values() else call(connection)
        assert str(failure.value) == message


def test_a_server_failure_reaches_python_and_the_debugger_goes_on(standin, trace_server):
    assert standin.command(cmd="rule", action="fail", method="TraceDebugger.stepOver", message="no frames", times=1)[
        "ok"
    ]
    with pytest.raises(RuntimeError, match="no frames"):
        trace_server.trace_debugger_step_over(509)
    assert trace_server.trace_debugger_step_over(509).value == rec.step("over", 509)
