"""The stand-in over RPC, through pycapnp as the client."""

import asyncio
import signal
import struct

import capnp
import pytest

from server_connections import wait_until_closed
from standin import recording
from standin_client import SCHEMAS, StandIn, classic, with_server


def u64(v):
    return struct.pack("<Q", v)


def call_error(coroutine_factory):
    """The failure of a call, as the client sees it."""

    async def session(bootstrap):
        with pytest.raises(capnp.KjException) as failure:
            await coroutine_factory(bootstrap)
        return failure.value

    return session


@pytest.mark.parametrize(
    "kind, member, words",
    [
        ("trace", "trace", None),
        ("vmi", "vmi", None),
        ("no-data", "trace", 1),  # the answer is its one pointer: no data section
    ],
)
def test_ping_and_server_kind(standin, kind, member, words):
    assert standin.command(cmd="server-kind", kind=kind)["ok"]

    async def session(bootstrap):
        await bootstrap.ping()
        info = (await bootstrap.serverInfo()).result
        debugger = (await bootstrap.debugger()).result
        return info.which(), info.total_size.word_count, debugger.which()

    which, size, debugger = with_server(standin.port, session)
    assert which == member
    assert debugger == ("vmi" if kind == "vmi" else "trace")
    if words is not None:
        assert size == words


def test_classic_call_is_answered_from_the_recording_and_logged(standin):
    async def session(bootstrap):
        return await classic(bootstrap, 50857), await classic(bootstrap, 36913, u64(1500))

    count, process = with_server(standin.port, session)
    assert count == u64(recording.TRANSITION_COUNT)
    worker = recording.process_at(1500)
    assert process == b"\x01" + u64(worker.asid) + u64(worker.ppid) + u64(worker.pid) + u64(6) + b"worker"
    calls = [e for e in standin.command(cmd="log")["log"] if e["method"] == "call"]
    assert [(e["service"], e["name"], e["args"]) for e in calls] == [
        (50857, "run_get_transition_count", ""),
        (36913, "ossi_query_current_process", u64(1500).hex()),
    ]


@pytest.mark.parametrize(
    "service, payload, description",
    [
        (1, b"", "remote exception: std::exception: Unknown service 1"),
        (36913, u64(recording.TRANSITION_COUNT + 1), "remote exception: std::exception: Invalid context id 3001"),
        (
            36913,
            b"\x01\x02",
            "remote exception: std::exception: Malformed arguments for service 36913: payload ends 6 byte(s) short",
        ),
    ],
)
def test_service_failure_reaches_the_client_as_a_server_message(standin, service, payload, description):
    error = with_server(standin.port, call_error(lambda b: classic(b, service, payload)))
    assert error.description == description


@pytest.mark.parametrize(
    "rule, answer",
    [
        ({"action": "truncate", "keep": 3}, u64(recording.TRANSITION_COUNT)[:3]),
        ({"action": "pad", "bytes": 2}, u64(recording.TRANSITION_COUNT) + b"\xee\xee"),
        ({"action": "raw", "hex": "ffff"}, b"\xff\xff"),
        ({"action": "empty"}, b""),
    ],
)
def test_rules_reshape_a_classic_answer_for_the_given_number_of_calls(standin, rule, answer):
    assert standin.command(cmd="rule", service=50857, times=1, **rule) == {"ok": True}

    async def session(bootstrap):
        return await classic(bootstrap, 50857), await classic(bootstrap, 50857)

    assert with_server(standin.port, session) == (answer, u64(recording.TRANSITION_COUNT))


def test_breakpoints_command_sets_them_as_the_debugger_does(standin):
    async def add(bootstrap):
        return (await (await bootstrap.debugger()).result.trace.addBreakpoint(pc=0x401000)).breakpoint

    async def listed(bootstrap):
        answer = await (await bootstrap.debugger()).result.trace.breakpoints()
        return [(b.id, b.pc) for b in answer.breakpoints]

    first = with_server(standin.port, add)
    assert standin.command(cmd="breakpoints", pcs=[7, 2**64 - 1]) == {"ok": True, "ids": [first + 1, first + 2]}
    assert with_server(standin.port, add) == first + 3
    assert with_server(standin.port, listed) == [
        (first, 0x401000),
        (first + 1, 7),
        (first + 2, 2**64 - 1),
        (first + 3, 0x401000),
    ]


def test_hollow_rule_answers_a_list_of_elements_of_no_size(standin):
    assert standin.command(cmd="rule", action="hollow", method="TraceDebugger.breakpoints", count=5000)["ok"]

    async def session(bootstrap):
        debugger = (await bootstrap.debugger()).result.trace
        await debugger.addBreakpoint(pc=0x401000)
        answer = await debugger.breakpoints()
        return len(answer.breakpoints), answer.total_size.word_count, answer.breakpoints[4999].pc

    # One word, the results' list pointer: every element reads as defaults.
    assert with_server(standin.port, session) == (5000, 1, 0)


def test_answer_rule_sends_the_given_results_for_the_given_number_of_calls(standin):
    results = {"breakpoints": [{"id": 3, "pc": 7}, {"id": 9, "pc": 2**64 - 1}]}
    rule = {"action": "answer", "method": "TraceDebugger.breakpoints", "times": 1, "results": results}
    assert standin.command(cmd="rule", **rule) == {"ok": True}

    async def session(bootstrap):
        debugger = (await bootstrap.debugger()).result.trace
        answers = [await debugger.breakpoints() for _ in range(2)]
        return [[(b.id, b.pc) for b in answer.breakpoints] for answer in answers]

    assert with_server(standin.port, session) == [[(3, 7), (9, 2**64 - 1)], []]


@pytest.mark.parametrize(
    "rule, failure_type, description",
    [
        (
            {"action": "fail", "message": "no trace loaded"},
            "FAILED",
            "remote exception: std::exception: no trace loaded",
        ),
        ({"action": "fail", "description": "plain: failure"}, "FAILED", "remote exception: plain: failure"),
        ({"action": "drop"}, "DISCONNECTED", None),
    ],
)
def test_rules_fail_or_drop_a_call(standin, rule, failure_type, description):
    assert standin.command(cmd="rule", method="TormoServer.ping", **rule) == {"ok": True}
    error = with_server(standin.port, call_error(lambda b: b.ping()))
    assert error.type == failure_type
    if description is not None:
        assert error.description == description


def test_delay_holds_the_answer_back(standin):
    # A call sent after the delayed one is answered first: the delay holds only its own answer.
    assert standin.command(cmd="rule", action="delay", service=50857, seconds=0.3)["ok"]

    async def session(bootstrap):
        delayed = asyncio.ensure_future(classic(bootstrap, 50857))
        prompt = asyncio.ensure_future(classic(bootstrap, 36913, u64(1500)))
        done, _ = await asyncio.wait({delayed, prompt}, return_when=asyncio.FIRST_COMPLETED)
        # The stand-in tells that it holds an answer back, and no more once it has sent it.
        held = standin.command(cmd="held")["held"]
        return done == {prompt}, held, await delayed, standin.command(cmd="held")["held"]

    answered_first, held, answer, held_after = with_server(standin.port, session)
    assert answered_first
    assert (held, held_after) == (1, 0)
    assert answer == u64(recording.TRANSITION_COUNT)


def test_connections_lists_the_open_connections(standin):
    before = set(standin.command(cmd="connections")["connections"])

    async def session(bootstrap):
        await bootstrap.ping()
        return set(standin.command(cmd="connections")["connections"]) - before

    (number,) = with_server(standin.port, session)
    assert number == standin.command(cmd="log")["log"][-1]["connection"]
    wait_until_closed(standin, {number})


class SearchEvents:
    """An OnEvent that notes the kind, match and transition of each event it receives."""

    def __init__(self):
        self.seen = []
        noting = {
            f"on{name}": self.noting(kind, field)
            for kind, name, field in (
                ("new", "New", "newEvent"),
                ("first_access", "FirstAccess", "firstAccess"),
                ("access", "Access", "access"),
                ("deletion", "Deletion", "deletion"),
            )
        }
        self.server = type("OnEvent", (SCHEMAS.load("search_in_memory.capnp").OnEvent.Server,), noting)()

    def noting(self, kind, field):
        async def on_event(server, _context, **params):
            self.seen.append((kind, params[field].matchId, params[field].transitionId))

        return on_event


@pytest.mark.parametrize("search", [None, 1, 2], ids=["the last search", "an earlier search", "the last by number"])
def test_event_rule_calls_a_search_back_before_the_answer(standin, search):
    first, second = SearchEvents(), SearchEvents()
    target = {None: second, 1: first, 2: second}[search]
    rule = {"search": search} if search is not None else {}
    assert standin.command(
        cmd="rule",
        action="event",
        method="TormoServer.ping",
        kind="access",
        match_id=7,
        transition_id=9,
        times=1,
        **rule,
    )["ok"]

    async def session(bootstrap):
        view = (await bootstrap.searchInMemory()).result
        for events in (first, second):
            query = view.query(pattern=b"\xad\xde").query
            await query.advance(milliseconds=1, onEvent=events.server)
        before = list(target.seen)
        await bootstrap.ping()
        return before, list(target.seen)

    before, answered = with_server(standin.port, session)
    assert answered == before + [("access", 7, 9)]
    assert ("access", 7, 9) not in (first if target is second else second).seen


@pytest.mark.parametrize("feature", ["ossi", "debugger"])
def test_null_feature_answers_without_a_capability(standin, feature):
    async def capabilities(bootstrap):
        return (await getattr(bootstrap, feature)()).total_size.cap_count

    assert with_server(standin.port, capabilities) == 1
    assert standin.command(cmd="null", feature=feature)["ok"]
    assert with_server(standin.port, capabilities) == 0


def test_method_not_served_yet_fails_as_not_implemented(standin):
    error = with_server(
        standin.port,
        call_error(lambda b: b.trace().result.contextAt(contextId=5).context.ossi().ossi.mappedBinaries(hint="")),
    )
    assert error.description == "remote exception: Method not implemented: OssiContext.mappedBinaries"


@pytest.mark.parametrize(
    "command, error",
    [
        ({"cmd": "launch"}, "unknown command 'launch'"),
        ({"cmd": "null", "feature": "ping"}, "feature must be one of"),
        ({"cmd": "rule", "action": "delay", "seconds": 60}, "seconds must be a number from 0 to 10.0"),
        ({"cmd": "rule", "action": "truncate", "keep": 1}, "truncate reshapes a classic answer: give a service"),
        ({"cmd": "rule", "action": "empty"}, "empty leaves an answer unset: give a method or a service"),
        ({"cmd": "rule", "action": "hollow", "count": 1}, "hollow fills a typed answer's list: give a method"),
        ({"cmd": "rule", "action": "answer", "results": {}}, "answer sets a typed answer: give a method"),
        (
            {"cmd": "rule", "action": "answer", "method": "Query.nextRange", "results": [1, 2]},
            "results must be a JSON object of the answer's fields",
        ),
        (
            {"cmd": "rule", "action": "hollow", "method": "Binary.allFunctionSymbols", "count": 1 << 29},
            "count must be a number from 0 to 536870911",
        ),
        ({"cmd": "rule", "action": "fail", "description": "no colon"}, "a failure description must hold a colon"),
        ({"cmd": "rule", "action": "event", "kind": "moved"}, "kind must be one of new, first_access"),
        ({"cmd": "rule", "action": "event", "kind": "new", "search": 0}, "search must be a positive number"),
        ({"cmd": "vm-status", "status": -1}, "status must be a number from 0 to 65535"),
        ({"cmd": "breakpoints", "pcs": [1, 2**64]}, "pcs must be a list of 64-bit addresses"),
        ({"cmd": "facts", "of": "weather"}, "of must be transition, memory, memory-history or search"),
        ({"cmd": "facts", "of": "transition"}, "facts of transition"),
        ({"cmd": "facts", "of": "memory-history", "steps": [["colour", 1]]}, "facts of memory-history"),
    ],
)
def test_bad_command_is_refused(standin, command, error):
    reply = standin.command(**command)
    assert reply["ok"] is False and reply["error"].startswith(error)


@pytest.mark.parametrize("stop_signal", [None, signal.SIGTERM], ids=["stdin closed", "SIGTERM"])
def test_server_exits_when_told_to_stop(stop_signal):
    assert StandIn().stop(stop_signal) == 0
