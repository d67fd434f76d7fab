"""Memory-history methods: the connection's view, its queries and their handles."""

import pytest

import tormo_api as t
from connection_checks import exactly
from standin import recording
from standin.recording import Order

ABSENT = "Memory history feature not available"
FINISHED = "Could not find the memory history query; did the query finish?"
NOT_FOUND = "Could not find the memory history query"
WHOLE = len(recording.HISTORY)


def rows(accesses):
    return [access.row_id for access in accesses]


def expected_rows(*steps):
    return [access["row_id"] for access in recording.memory_history(steps)]


@pytest.fixture
def connection(standin):
    connection = t.tormo_connection(port=standin.port)
    yield connection
    connection.disconnect()


def test_a_query_is_read_to_its_end_and_frees_its_handle(connection):
    handle = connection.memory_history_view_query()
    assert handle == 0
    first = connection.memory_history_query_next_n(handle, 100)
    assert rows(first) == expected_rows()[:100]
    assert first[1].transition == 0 and first[1].operation == t.Operation.write
    assert first[1].virtual_address.value.offset == recording.data_slot_address(0)
    # Exactly what is left: the handle stays live, the next call frees it.
    assert rows(connection.memory_history_query_next_n(handle, WHOLE - 100)) == expected_rows()[100:]
    assert len(connection.memory_history_query_next_n(handle, 5)) == 0
    with pytest.raises(RuntimeError, match=exactly(FINISHED)):
        connection.memory_history_query_next_n(handle, 5)
    assert connection.memory_history_view_query() == 0


def test_a_count_of_zero_asks_nothing_and_keeps_the_query(connection):
    handle = connection.memory_history_view_query()
    assert len(connection.memory_history_query_next_n(handle, 0)) == 0
    assert rows(connection.memory_history_query_next_n(handle, 3)) == expected_rows()[:3]


def test_a_huge_count_gets_what_the_server_holds(connection):
    handle = connection.memory_history_view_query()
    assert rows(connection.memory_history_query_next_n(handle, 2**64 - 1)) == expected_rows()
    with pytest.raises(RuntimeError, match=exactly(FINISHED)):
        connection.memory_history_query_next_n(handle, 1)


def test_the_view_narrows_step_by_step_and_a_query_keeps_the_view_it_was_made_from(connection):
    connection.memory_history_view_filter_by_transition(100, 200)
    connection.memory_history_view_filter_by_operation(False, True, False)
    connection.memory_history_view_order_by_transition(t.Order.descending)
    narrowed = connection.memory_history_view_query()
    connection.memory_history_view_filter_by_physical_address(0, 0x1000)
    emptied = connection.memory_history_view_query()
    connection.memory_history_view_reset()
    whole = connection.memory_history_view_query()
    steps = [("transition", 100, 200), ("operation", False, True, False), ("order", Order.descending)]
    assert rows(connection.memory_history_query_next_n(narrowed, WHOLE)) == expected_rows(*steps)
    assert rows(connection.memory_history_query_next_n(emptied, WHOLE)) == expected_rows(
        *steps, ("physical", 0, 0x1000)
    )
    assert rows(connection.memory_history_query_next_n(whole, WHOLE)) == expected_rows()


def test_handles_are_reused_lowest_first_and_cancel_is_silent(connection):
    handles = [connection.memory_history_view_query() for _ in range(3)]
    assert handles == [0, 1, 2]
    connection.memory_history_query_cancel(1)
    connection.memory_history_query_cancel(1)
    connection.memory_history_query_cancel(99)
    with pytest.raises(RuntimeError, match=exactly(FINISHED)):
        connection.memory_history_query_next_n(1, 1)
    with pytest.raises(RuntimeError, match=exactly(NOT_FOUND)):
        connection.memory_history_query_next_n(3, 1)
    assert connection.memory_history_view_query() == 1


def test_the_table_holds_2048_queries(connection):
    for expected in range(2048):
        assert connection.memory_history_view_query() == expected
    with pytest.raises(RuntimeError, match="^Too many memory history query running$"):
        connection.memory_history_view_query()
    connection.memory_history_query_cancel(700)
    assert connection.memory_history_view_query() == 700


def test_a_failed_batch_leaves_the_query_live(standin, connection):
    handle = connection.memory_history_view_query()
    assert standin.command(cmd="rule", method="Query.nextN", action="fail", message="busy", times=1)["ok"]
    with pytest.raises(RuntimeError, match="busy"):
        connection.memory_history_query_next_n(handle, 10)
    assert rows(connection.memory_history_query_next_n(handle, 10)) == expected_rows()[:10]


BATCH = 500000


# The first batch fails while the server answers the later ones with the whole history:
# the calls after the failure get all of it, in order and once, whatever they ask.
@pytest.mark.parametrize("asked", [2 * BATCH, 3 * BATCH + 1, 2**64 - 1], ids=["two batches", "four", "no limit"])
@pytest.mark.parametrize("piece", [1, 1000, 2**64 - 1], ids=["one by one", "in pieces", "at once"])
def test_a_failed_batch_loses_nothing_the_server_answered(standin, connection, asked, piece):
    handle = connection.memory_history_view_query()
    assert standin.command(cmd="rule", method="Query.nextN", action="fail", message="busy", times=1)["ok"]
    with pytest.raises(RuntimeError, match="busy"):
        connection.memory_history_query_next_n(handle, asked)
    read = []
    while True:
        accesses = connection.memory_history_query_next_n(handle, piece)
        read += rows(accesses)
        if len(accesses) < piece:
            break
    assert read == expected_rows()
    # The short call ended the query.
    with pytest.raises(RuntimeError, match=exactly(FINISHED)):
        connection.memory_history_query_next_n(handle, 1)


VIEW_CALLS = {
    "filter by transition": lambda c: c.memory_history_view_filter_by_transition(0, 10),
    "filter by physical address": lambda c: c.memory_history_view_filter_by_physical_address(0, 10),
    "filter by operation": lambda c: c.memory_history_view_filter_by_operation(True, False, False),
    "order": lambda c: c.memory_history_view_order_by_transition(t.Order.ascending),
    "query": lambda c: c.memory_history_view_query(),
}


@pytest.mark.parametrize("call", VIEW_CALLS.values(), ids=VIEW_CALLS.keys())
def test_without_the_feature_the_view_methods_refuse(standin, call):
    assert standin.command(cmd="null", feature="memoryHistory", on=True)["ok"]
    connection = t.tormo_connection(port=standin.port)
    with pytest.raises(RuntimeError, match=exactly(ABSENT)):
        call(connection)
    with pytest.raises(RuntimeError, match=exactly(ABSENT)):
        connection.memory_history_view_reset()
    # A reset is also how a connection gets a view the server offers later.
    assert standin.command(cmd="null", feature="memoryHistory", on=False)["ok"]
    connection.memory_history_view_reset()
    call(connection)
    connection.disconnect()


def test_a_reset_that_finds_no_view_drops_the_one_held(standin, connection):
    assert standin.command(cmd="null", feature="memoryHistory", on=True)["ok"]
    with pytest.raises(RuntimeError, match=exactly(ABSENT)):
        connection.memory_history_view_reset()
    with pytest.raises(RuntimeError, match=exactly(ABSENT)):
        connection.memory_history_view_query()


def test_after_disconnect_nothing_is_sent(standin, connection):
    handle = connection.memory_history_view_query()
    connection.disconnect()
    standin.command(cmd="clear-log")
    with pytest.raises(RuntimeError, match=exactly(ABSENT)):
        connection.memory_history_view_query()
    with pytest.raises(RuntimeError, match="disconnected client"):
        connection.memory_history_view_reset()
    with pytest.raises(RuntimeError, match=exactly(NOT_FOUND)):
        connection.memory_history_query_next_n(handle, 1)
    connection.memory_history_query_cancel(handle)
    assert standin.command(cmd="log")["log"] == []


def test_arguments_are_positional_only(connection):
    handle = connection.memory_history_view_query()
    with pytest.raises(TypeError):
        connection.memory_history_query_next_n(handle, N=1)
