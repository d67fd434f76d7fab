"""Search in memory: the four callables, their failures, and calls back into the connection."""

import pytest

import tormo_api as t
from connection_checks import exactly
from standin import recording

FINISHED = "Could not find search request; did the search finish?"
BUSY = "This connection is advancing a search in memory: its callbacks cannot use the connection"
PATTERN = b"\xad\xde"
# Two advances, with events of all four kinds.
BEGIN, END = 3, 1400


@pytest.fixture
def connection(standin):
    connection = t.tormo_connection(port=standin.port)
    yield connection
    connection.disconnect()


class Recorder:
    """The four callables, each noting (kind, match id, transition) of its events."""

    def __init__(self):
        self.seen = []

    def callables(self):
        return [self.noting(kind) for kind in ("new", "first_access", "access", "deletion")]

    def noting(self, kind):
        return lambda event: self.seen.append((kind, event.match_id, event.transition_id))


def expected(begin=BEGIN, end=END):
    return [(e["kind"], e["match_id"], e["transition_id"]) for e in recording.search_events(PATTERN, begin, end)]


def test_events_reach_the_callables_in_order_until_the_search_finishes(connection):
    recorder = Recorder()
    handle = connection.search_in_memory_request_filtered(PATTERN, BEGIN, END, *recorder.callables())
    assert connection.search_in_memory_advance(handle, 10) is False
    assert connection.search_in_memory_advance(handle, 10) is True
    assert recorder.seen == expected()
    with pytest.raises(RuntimeError, match=exactly(FINISHED)):
        connection.search_in_memory_advance(handle, 10)


@pytest.mark.parametrize(
    "failing, error",
    [(0, ValueError("first new match")), (3, None)],
    ids=["a callable that raises", "a callable that is not callable"],
)
def test_a_failing_callable_ends_the_search_with_its_exception(connection, failing, error):
    recorder = Recorder()
    callables = recorder.callables()

    def raising(event):
        raise error

    callables[failing] = raising if error is not None else 5
    handle = connection.search_in_memory_request(PATTERN, *callables)
    with pytest.raises(ValueError if error is not None else TypeError) as raised:
        while not connection.search_in_memory_advance(handle, 10):
            pass
    if error is not None:
        assert raised.value is error
        assert recorder.seen == []
    else:
        # Nothing after the first overwrite reached the others.
        first_deletion = [e[0] for e in expected(0, recording.TRANSITION_COUNT)].index("deletion")
        assert recorder.seen == expected(0, recording.TRANSITION_COUNT)[:first_deletion]
    with pytest.raises(RuntimeError, match=exactly(FINISHED)):
        connection.search_in_memory_advance(handle, 10)


def test_a_callable_cannot_use_its_connection(connection):
    other_search = connection.search_in_memory_request(PATTERN, *Recorder().callables())
    history = connection.memory_history_view_query()
    refusals = []
    calls = [
        lambda: connection.disconnect(),
        lambda: connection.search_in_memory_cancel(handle),
        lambda: connection.search_in_memory_advance(other_search, 10),
        lambda: connection.search_in_memory_request(PATTERN, *Recorder().callables()),
        lambda: connection.memory_history_query_cancel(history),
        lambda: connection.memory_history_query_next_n(history, 1),
        lambda: connection.filter_query_cancel(0),
        lambda: connection.stack_events_iterator_cancel(0),
        lambda: connection.replay_read_cpu_context(0),
    ]

    def call_back(event):
        if refusals:
            return
        for call in calls:
            try:
                call()
            except RuntimeError as error:
                refusals.append(str(error))

    handle = connection.search_in_memory_request_filtered(
        PATTERN, BEGIN, END, call_back, call_back, call_back, call_back
    )
    assert connection.search_in_memory_advance(handle, 10) is False
    assert refusals == [BUSY] * len(calls)
    # Everything the callable tried is still there.
    assert len(connection.memory_history_query_next_n(history, 1)) == 1
    assert connection.search_in_memory_advance(handle, 10) is True


def test_a_lost_connection_during_an_advance_keeps_the_search(standin, connection):
    recorder = Recorder()
    handle = connection.search_in_memory_request_filtered(PATTERN, BEGIN, END, *recorder.callables())
    assert standin.command(cmd="rule", method="Query.advance", action="drop")["ok"]
    with pytest.raises(RuntimeError) as lost:
        connection.search_in_memory_advance(handle, 10)
    assert str(lost.value) != FINISHED
    assert recorder.seen == expected(BEGIN, BEGIN + recording.SEARCH_STEP)
    with pytest.raises(RuntimeError) as again:
        connection.search_in_memory_advance(handle, 10)
    assert str(again.value) != FINISHED


def test_a_server_failure_after_a_callable_raised_ends_the_search_with_the_callable_exception(standin, connection):
    error = KeyError("mine")

    def raising(event):
        raise error

    handle = connection.search_in_memory_request_filtered(PATTERN, BEGIN, END, raising, raising, raising, raising)
    assert standin.command(cmd="rule", method="Query.advance", action="drop")["ok"]
    with pytest.raises(KeyError) as raised:
        connection.search_in_memory_advance(handle, 10)
    assert raised.value is error
    with pytest.raises(RuntimeError, match=exactly(FINISHED)):
        connection.search_in_memory_advance(handle, 10)


def finish(connection, handle):
    while not connection.search_in_memory_advance(handle, 10):
        pass


# How the first search is left once it has advanced (so that the stand-in holds its callback).
LEFT = {
    "finished": finish,
    "cancelled": lambda connection, handle: connection.search_in_memory_cancel(handle),
    "between advances": lambda connection, handle: None,
}


def another_search_advances(connection):
    recorder = Recorder()
    handle = connection.search_in_memory_request_filtered(PATTERN, BEGIN, END, *recorder.callables())
    assert connection.search_in_memory_advance(handle, 10) is False
    assert recorder.seen == expected(BEGIN, BEGIN + recording.SEARCH_STEP)


def an_unrelated_call(connection):
    assert connection.run_get_transition_count() == recording.TRANSITION_COUNT


# The call during which the stand-in sends the first search an event: the rule's target, the call.
DURING = {
    "another search's advance": ({"method": "Query.advance"}, another_search_advances),
    "an unrelated call": ({"service": 50857}, an_unrelated_call),
}


@pytest.mark.parametrize("during", DURING)
@pytest.mark.parametrize("left", LEFT)
def test_an_event_outside_the_search_advance_never_reaches_its_callables(standin, connection, left, during):
    recorder = Recorder()
    handle = connection.search_in_memory_request_filtered(PATTERN, BEGIN, END, *recorder.callables())
    assert connection.search_in_memory_advance(handle, 10) is False
    LEFT[left](connection, handle)
    seen = list(recorder.seen)
    target, call = DURING[during]
    # The stand-in answers that call only once the client has answered the event.
    assert standin.command(
        cmd="rule", action="event", kind="new", match_id=99, transition_id=99, search=1, times=1, **target
    )["ok"]
    call(connection)
    assert recorder.seen == seen
    # Nothing was left pending: a live search ends with its own events, the connection goes on.
    if left == "between advances":
        assert connection.search_in_memory_advance(handle, 10) is True
        assert recorder.seen == expected()
    an_unrelated_call(connection)


def test_cancel_releases_the_callables(connection):
    import sys

    recorder = Recorder()
    callables = recorder.callables()
    before = [sys.getrefcount(c) for c in callables]
    handle = connection.search_in_memory_request(PATTERN, *callables)
    assert [sys.getrefcount(c) for c in callables] == [count + 1 for count in before]
    connection.search_in_memory_cancel(handle)
    connection.search_in_memory_cancel(handle)
    assert [sys.getrefcount(c) for c in callables] == before


def test_the_table_holds_2048_searches(connection):
    callables = Recorder().callables()
    for expected_handle in range(2048):
        assert connection.search_in_memory_request(PATTERN, *callables) == expected_handle
    with pytest.raises(RuntimeError, match="^Too many search requests running$"):
        connection.search_in_memory_request(PATTERN, *callables)


def test_after_disconnect_no_search_is_made(connection):
    connection.disconnect()
    with pytest.raises(RuntimeError, match="disconnected client"):
        connection.search_in_memory_request(PATTERN, *Recorder().callables())
    with pytest.raises(RuntimeError, match="^Could not find search request$"):
        connection.search_in_memory_advance(0, 10)
