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
