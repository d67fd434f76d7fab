"""The progress of a search in memory, read between its advances, as a progress bar would."""

import pytest

from connection_checks import exactly
from standin import recording

FINISHED = "Could not find search request; did the search finish?"
PATTERN = b"\xad\xde"


def ignore(event):
    pass


SEARCHES = {
    "whole trace": (lambda c: c.search_in_memory_request(PATTERN, *[ignore] * 4), 0, recording.TRANSITION_COUNT),
    "range": (lambda c: c.search_in_memory_request_filtered(PATTERN, 100, 1600, *[ignore] * 4), 100, 1600),
}


@pytest.mark.parametrize("start, begin, end", SEARCHES.values(), ids=SEARCHES.keys())
def test_progress_moves_from_the_range_start_step_by_step(connection, start, begin, end):
    search = start(connection)
    seen = [connection.search_in_memory_progress(search)]
    while not connection.search_in_memory_advance(search, 10):
        seen.append(connection.search_in_memory_progress(search))
    # The stand-in covers a fixed number of transitions at each advance.
    assert seen == list(range(begin, end, recording.SEARCH_STEP))
    with pytest.raises(RuntimeError, match=exactly(FINISHED)):
        connection.search_in_memory_progress(search)


def test_progress_of_a_search_that_is_not_running(connection):
    with pytest.raises(RuntimeError, match=exactly("Could not find search request")):
        connection.search_in_memory_progress(0)
    search = connection.search_in_memory_request(PATTERN, *[ignore] * 4)
    connection.search_in_memory_cancel(search)
    with pytest.raises(RuntimeError, match=exactly(FINISHED)):
        connection.search_in_memory_progress(search)


def test_a_failed_progress_leaves_the_search_running(standin, connection):
    search = connection.search_in_memory_request(PATTERN, *[ignore] * 4)
    rule = {"cmd": "rule", "method": "Query.progress", "action": "fail", "message": "no progress", "times": 1}
    assert standin.command(**rule)["ok"]
    with pytest.raises(RuntimeError, match="no progress"):
        connection.search_in_memory_progress(search)
    assert connection.search_in_memory_advance(search, 10) is False
    assert connection.search_in_memory_progress(search) == recording.SEARCH_STEP
    connection.search_in_memory_cancel(search)
