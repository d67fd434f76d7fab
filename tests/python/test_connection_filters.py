"""Filter queries: walking the filtered ranges of a window, forwards and backwards."""

import pytest

import tormo_api as t
from connection_checks import exactly
from standin import recording

pytestmark = pytest.mark.skipif(not hasattr(t, "vector_of_Process"), reason="the process classes are not built yet")

FINISHED = "Could not find the filter query; did the query finish?"
TOP = recording.LAST_CONTEXT


def every_process():
    processes = t.vector_of_Process()
    for known in recording.PROCESSES:
        process = t.Process()
        process.name, process.pid, process.ppid, process.asid = known.name, known.pid, known.ppid, known.asid
        processes.append(process)
    return processes


@pytest.fixture
def connection(standin):
    connection = t.tormo_connection(port=standin.port)
    yield connection
    connection.disconnect()


def walk(connection, handle, n):
    """Every batch of the walk, until the empty one that frees the handle."""
    batches = []
    while True:
        batch = [(r.begin, r.end) for r in connection.filter_query_next_n(handle, n)]
        if not batch:
            return batches
        batches.append(batch)


# Shown ranges, every process and ring: [0, 900), [900, 1000), ..., [2900, 3000), [3000, TOP).
WALKS = {
    "forward over adjacent ranges": (100, 1950, [(100, 900), (900, 1000), (1000, 1900), (1900, 1951)]),
    "a range ending exactly at the window's end": (0, 900, [(0, 900), (900, 901)]),
    "backward over adjacent ranges": (1950, 100, [(1900, 1951), (1000, 1900), (900, 1000), (100, 900)]),
    "forward to the top of the space": (2950, TOP, [(2950, 3000), (3000, TOP)]),
    "backward from the top of the space": (TOP, 2950, [(3000, TOP), (2950, 3000)]),
    "a window of one context": (950, 950, [(950, 951)]),
}


@pytest.mark.parametrize("begin, end, ranges", WALKS.values(), ids=WALKS.keys())
@pytest.mark.parametrize("n", [1, 2, 100])
def test_a_walk_gives_every_range_of_its_window_once(connection, begin, end, ranges, n):
    handle = connection.filter_query(every_process(), t.RingFilterPolicy.AllRings, begin, end)
    batches = walk(connection, handle, n)
    assert [r for batch in batches for r in batch] == ranges
    assert all(len(batch) <= n for batch in batches)
    with pytest.raises(RuntimeError, match=exactly(FINISHED)):
        connection.filter_query_next_n(handle, n)


# A server that answers the next (or previous) range with one that does not lie past the
# cursor (the last context given forwards, the first backwards) would make the walk go in
# place or back: the walk ends with what it gave. Each case: the window, the method answered
# wrongly once and its range, and the walk, the wrong range left out.
WRONG_ANSWERS = {
    "forwards, a range that begins at the cursor": (100, 1950, "Query.nextRange", (899, 950), [(100, 900)]),
    "forwards, a range that begins before the cursor": (100, 1950, "Query.nextRange", (500, 950), [(100, 900)]),
    "forwards, an empty range": (100, 1950, "Query.nextRange", (950, 950), [(100, 900)]),
    "backwards, a range that ends past the cursor": (1950, 100, "Query.previousRange", (1000, 1901), [(1900, 1951)]),
    "backwards, an empty range": (1950, 100, "Query.previousRange", (1000, 1000), [(1900, 1951)]),
}


@pytest.mark.parametrize("begin, end, method, wrong, ranges", WRONG_ANSWERS.values(), ids=WRONG_ANSWERS.keys())
def test_a_range_that_does_not_lie_past_the_cursor_ends_the_walk(
    standin, connection, begin, end, method, wrong, ranges
):
    handle = connection.filter_query(every_process(), t.RingFilterPolicy.AllRings, begin, end)
    answer = {"range": {"some": {"begin": wrong[0], "end": wrong[1]}}}
    assert standin.command(cmd="rule", action="answer", method=method, results=answer, times=1)["ok"]
    assert walk(connection, handle, 100) == [ranges]


def test_the_table_holds_2048_queries(connection):
    def query():
        return connection.filter_query(t.vector_of_Process(), t.RingFilterPolicy.AllRings, 0, 10)

    for expected in range(2048):
        assert query() == expected
    with pytest.raises(RuntimeError, match=exactly("Too many filter queries running")):
        query()
    connection.filter_query_cancel(9)
    assert query() == 9


def test_a_count_of_zero_is_refused_and_a_huge_one_is_not(connection):
    handle = connection.filter_query(every_process(), t.RingFilterPolicy.R3Only, 0, 2999)
    with pytest.raises(RuntimeError, match=exactly("`n` argument must be > 0")):
        connection.filter_query_next_n(handle, 0)
    ranges = [(r.begin, r.end) for r in connection.filter_query_next_n(handle, 2**64 - 1)]
    assert ranges == recording.filter_ranges(ring=recording.Ring.r3)


def test_a_failed_request_loses_no_range(standin, connection):
    handle = connection.filter_query(every_process(), t.RingFilterPolicy.AllRings, 0, 2999)
    assert standin.command(cmd="rule", method="Query.nextRange", action="fail", message="busy", times=1)["ok"]
    with pytest.raises(RuntimeError, match="busy"):
        connection.filter_query_next_n(handle, 100)
    ranges = [(r.begin, r.end) for r in connection.filter_query_next_n(handle, 100)]
    assert ranges == [(b, e) for b, e in recording.filter_ranges() if b < 3000]


def test_an_empty_process_list_hides_every_process(connection):
    handle = connection.filter_query(t.vector_of_Process(), t.RingFilterPolicy.AllRings, 0, 2999)
    assert walk(connection, handle, 10) == []
