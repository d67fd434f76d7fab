"""Paged queries read as Arrow streams: each batch is the next page, asked of the server when
the reader pulls it, and the paging rules hold: the end frees the handle, a stream left
half-way keeps it, Ctrl-C and a lost connection lose nothing fetched, and a stream that
outlives its connection fails cleanly. A search in memory reads as a stream of its events,
one batch per advance; its stream starts the search, and cancels it when left half-way."""

import gc
import threading
import time
from collections import Counter
from dataclasses import dataclass

import duckdb
import polars as pl
import pyarrow as pa
import pytest

import tormo_api as t
from standin import recording
from standin_process import REPLY_SECONDS
from test_answer_tables import expected
from test_connection_filters import every_process
from test_connection_interrupt import Script, stopped, wait_for_request


@dataclass(frozen=True)
class Paged:
    """A paged query: `make(c)` gives what its stream and its pages start from, `stream(c,
    start, size)` its stream, `page(c, start, size)` its next page as a list, `last(page,
    size, start)` whether that page was the last, and `finished` what a fetch says once the
    handle is freed (None: the pages keep no handle)."""

    make: object
    stream: object
    page: object
    last: object
    finished: str = None


def shorter(page, size, start):
    return len(page) < size


def strings_page(search):
    """A page of a strings query, whose resume key moves to the next page."""

    def page(c, query, size):
        result = search(c, query)
        query.starting_key = result.resume_key
        return result.strings

    return page


def without_key(page, size, query):
    return not query.starting_key.valid


SIZE = 3
PAGED = {
    "memory history": Paged(
        lambda c: c.memory_history_view_query(),
        lambda c, handle, size: c.memory_history_query_stream(handle, size),
        lambda c, handle, size: c.memory_history_query_next_n(handle, size),
        shorter,
        "Could not find the memory history query; did the query finish?",
    ),
    "stack events": Paged(
        lambda c: c.stack_get_descendant_events_iterator(1),
        lambda c, handle, size: c.stack_events_iterator_stream(handle, size),
        lambda c, handle, size: c.stack_events_iterator_get_events(handle, size),
        shorter,
        "Could not find the stack events iterator; did the iterator finish?",
    ),
    # A filter query finds its end at the fetch after its last range.
    "filter": Paged(
        lambda c: c.filter_query(every_process(), t.RingFilterPolicy.AllRings, 0, recording.LAST_CONTEXT),
        lambda c, handle, size: c.filter_query_stream(handle, size),
        lambda c, handle, size: c.filter_query_next_n(handle, size),
        lambda page, size, handle: len(page) == 0,
        "Could not find the filter query; did the query finish?",
    ),
    "strings by content": Paged(
        lambda c: t.StringsContainQuery("", SIZE),
        lambda c, query, size: c.string_search_by_content_stream(query),
        strings_page(lambda c, query: c.string_search_by_content(query)),
        without_key,
    ),
    "strings in range": Paged(
        lambda c: t.StringsRangeQuery(t.TransitionRange(0, 2**63), SIZE),
        lambda c, query, size: c.string_search_in_range_stream(query),
        strings_page(lambda c, query: c.string_search_in_range(query)),
        without_key,
    ),
}


def read_pages(connection, paged, size):
    """The query's pages as tables, read one by one as a script does."""
    start = paged.make(connection)
    tables = []
    while True:
        page = paged.page(connection, start, size)
        if len(page):
            tables.append(pa.table(page))
        if paged.last(page, size, start):
            return tables


@pytest.mark.parametrize("paged", PAGED.values(), ids=PAGED.keys())
def test_a_stream_equals_the_pages_read_one_by_one(connection, paged):
    pages = read_pages(connection, paged, SIZE)
    assert len(pages) >= 2
    start = paged.make(connection)
    reader = pa.RecordBatchReader.from_stream(paged.stream(connection, start, SIZE))
    batches = list(reader)
    assert [batch.num_rows for batch in batches] == [page.num_rows for page in pages]
    assert pa.Table.from_batches(batches).to_pylist() == pa.concat_tables(pages).to_pylist()
    if paged.finished:
        with pytest.raises(RuntimeError, match=paged.finished.replace("?", r"\?")):
            paged.page(connection, start, SIZE)


@pytest.mark.parametrize("paged", PAGED.values(), ids=PAGED.keys())
def test_polars_and_duckdb_read_a_stream(connection, paged):
    whole = pa.concat_tables(read_pages(connection, paged, SIZE))
    frame = pl.from_arrow(pa.RecordBatchReader.from_stream(paged.stream(connection, paged.make(connection), SIZE)))
    assert frame.height == whole.num_rows
    stream = paged.stream(connection, paged.make(connection), SIZE)  # noqa: F841 - read by name in the SQL
    # DuckDB pulls on the thread that runs the query when it has no other.
    database = duckdb.connect(config={"threads": 1})
    assert database.sql("select count(*) from stream").fetchall() == [(whole.num_rows,)]


def test_a_stream_left_half_way_keeps_its_handle(connection):
    handle = connection.memory_history_view_query()
    reader = pa.RecordBatchReader.from_stream(connection.memory_history_query_stream(handle, 10))
    first = reader.read_next_batch()
    del reader
    gc.collect()
    rest = connection.memory_history_query_next_n(handle, 2**64 - 1)
    rows = first.column("row_id").to_pylist() + [access.row_id for access in rest]
    assert rows == [access["row_id"] for access in recording.memory_history([])]


def test_a_stream_made_for_a_finished_handle_fails_at_its_first_pull(connection):
    stream = connection.memory_history_query_stream(5, 10)
    with pytest.raises(Exception, match="Could not find the memory history query"):
        pa.RecordBatchReader.from_stream(stream).read_all()
    with pytest.raises(RuntimeError, match="`page_size` argument must be > 0"):
        connection.memory_history_query_stream(connection.memory_history_view_query(), 0)


PATTERN = b"\xad\xde"
EVERY_TRANSITION = (0, recording.TRANSITION_COUNT)
SEARCH_EVENTS = recording.search_events(PATTERN, *EVERY_TRANSITION)

# A stream over a handle that it was given, and one over a search that it starts itself: how
# it is made, the rows of its first batch and of the whole.
STREAMS = {
    "memory history": (
        lambda c: c.memory_history_query_stream(c.memory_history_view_query(), 10),
        10,
        len(recording.HISTORY),
    ),
    "search in memory": (
        lambda c: c.search_in_memory_stream(PATTERN, *EVERY_TRANSITION, 10),
        sum(event["transition_id"] < recording.SEARCH_STEP for event in SEARCH_EVENTS),
        len(SEARCH_EVENTS),
    ),
}


@pytest.mark.parametrize("make, first, whole", STREAMS.values(), ids=STREAMS.keys())
def test_a_stream_outlives_its_connection_and_fails_cleanly(standin, make, first, whole):
    connection = t.tormo_connection(port=standin.port)
    reader = pa.RecordBatchReader.from_stream(make(connection))
    assert reader.read_next_batch().num_rows == first
    del connection
    gc.collect()
    with pytest.raises(Exception, match="The connection of this stream is gone"):
        reader.read_next_batch()


@pytest.mark.parametrize("make, first, whole", STREAMS.values(), ids=STREAMS.keys())
def test_a_stream_refuses_a_pull_from_another_thread(connection, make, first, whole):
    reader = pa.RecordBatchReader.from_stream(make(connection))
    failures = []

    def pull():
        try:
            reader.read_next_batch()
        except Exception as failure:  # noqa: BLE001 - what the reader raises is pyarrow's
            failures.append(str(failure))

    other = threading.Thread(target=pull)
    other.start()
    other.join()
    assert len(failures) == 1 and "belongs to the thread that created it" in failures[0]
    assert "threads=1" in failures[0]
    # The thread that made it reads it whole.
    assert reader.read_all().num_rows == whole


def test_a_lost_connection_ends_a_stream_with_its_error_and_keeps_what_came(standin, connection):
    handle = connection.memory_history_view_query()
    reader = pa.RecordBatchReader.from_stream(connection.memory_history_query_stream(handle, 10))
    first = reader.read_next_batch()
    assert standin.command(cmd="rule", method="Query.nextN", action="drop")["ok"]
    with pytest.raises(Exception) as lost:
        reader.read_next_batch()
    assert "connection" in str(lost.value).lower() or "disconnected" in str(lost.value).lower()
    assert first.num_rows == 10


def interrupt_a_pull(standin, script, method, until_waiting):
    """Sends SIGINT to the script once its pull of `reader` waits for the answer to `method`,
    which the stand-in holds back meanwhile (`until_waiting()` returns then); gives the text of
    the pull's failure, which the reader raises as its own error."""
    standin.command(cmd="rule", action="delay", seconds=10, method=method, times=1)
    standin.command(cmd="clear-log")
    script.start("""
        try:
            reader.read_next_batch()
        except Exception as failure:
            result = str(failure)
    """)
    until_waiting()
    with stopped(standin.process):
        return script.interrupt()["result"]


def test_sigint_ends_a_pull_and_the_next_pulls_lose_nothing(standin):
    script = Script(standin.port)
    try:
        script.run("""
            import pyarrow as pa
            c = tormo_api.tormo_connection(port=port)
            whole = [a.row_id for a in c.memory_history_query_next_n(c.memory_history_view_query(), 2**64 - 1)]
            handle = c.memory_history_view_query()
            reader = pa.RecordBatchReader.from_stream(c.memory_history_query_stream(handle, 1000))
            read = reader.read_next_batch().column("row_id").to_pylist()
        """)
        assert "KeyboardInterrupt" in interrupt_a_pull(
            standin, script, "Query.nextN", lambda: wait_for_request(standin, "Query.nextN")
        )
        assert script.run("""
            rest = pa.RecordBatchReader.from_stream(c.memory_history_query_stream(handle, 7)).read_all()
            result = read + rest.column("row_id").to_pylist() == whole and len(whole) > 1000
        """) == {"result": True}
    finally:
        assert script.stop() == 0


# The search's event kinds, in the order of search_in_memory_request's callables.
KINDS = ["new", "first_access", "access", "deletion"]
# No match in the recording.
UNMATCHED = b"\x01\x23\x45\x67\x89\xab\xcd\xef"


def ignore(event):
    pass


def rows_by_advance(connection, pattern, begin, end):
    """A search's events through the four callables, one list per advance, each event the row
    that its SearchEvent has in a table: the fields that its class lacks are null."""
    schema = pa.schema(t.vector_of_SearchEvent())
    advances = [[]]

    def noting(kind):
        def note(event):
            row = {field.name: None for field in schema}
            for field in schema:
                if hasattr(event, field.name):
                    row[field.name] = expected(getattr(event, field.name), field.type)
            row["kind"] = kind
            advances[-1].append(row)

        return note

    search = connection.search_in_memory_request_filtered(pattern, begin, end, *map(noting, KINDS))
    while not connection.search_in_memory_advance(search, 10):
        advances.append([])
    return advances


# A search, and the kinds of its events.
SEARCHES = {
    # Matches there before the range: first accesses.
    "a range": (PATTERN, 3, 1400, set(KINDS)),
    "every transition": (PATTERN, *EVERY_TRANSITION, {"new", "access", "deletion"}),
    "no match": (UNMATCHED, *EVERY_TRANSITION, set()),
}


@pytest.mark.parametrize("pattern, begin, end, kinds", SEARCHES.values(), ids=SEARCHES.keys())
def test_a_search_stream_gives_the_events_of_each_advance_as_its_callables_get_them(
    connection, pattern, begin, end, kinds
):
    advances = rows_by_advance(connection, pattern, begin, end)
    assert len(advances) >= 2
    stream = connection.search_in_memory_stream(
        pattern=pattern, begin_transition=begin, end_transition=end, milliseconds=10
    )
    batches = [batch.to_pylist() for batch in pa.RecordBatchReader.from_stream(stream)]
    # An advance without events is an empty batch, but the last one ends the stream.
    assert batches == (advances[:-1] if advances[-1] == [] else advances)
    assert {row["kind"] for rows in batches for row in rows} == kinds
    # The end of the search freed it: its slot is the first free one again.
    assert connection.search_in_memory_request(pattern, *[ignore] * 4) == 0


def test_polars_and_duckdb_read_a_search_stream(connection):
    frame = pl.from_arrow(pa.RecordBatchReader.from_stream(connection.search_in_memory_stream(PATTERN, 3, 1400, 10)))
    assert frame.height == len(recording.search_events(PATTERN, 3, 1400))
    stream = connection.search_in_memory_stream(PATTERN, *EVERY_TRANSITION, 10)  # noqa: F841 - read by name in the SQL
    database = duckdb.connect(config={"threads": 1})
    counts = database.sql("select kind, count(*) from stream group by kind order by kind").fetchall()
    assert counts == sorted(Counter(event["kind"] for event in SEARCH_EVENTS).items())


LEFT = {
    "before its first pull": 0,
    "half-way": 1,
}


@pytest.mark.parametrize("pulls", LEFT.values(), ids=LEFT.keys())
def test_a_search_stream_left_before_its_end_cancels_its_search(standin, connection, pulls):
    reader = pa.RecordBatchReader.from_stream(connection.search_in_memory_stream(PATTERN, *EVERY_TRANSITION, 10))
    for _ in range(pulls):
        assert reader.read_next_batch().num_rows > 0
    # While the stream lives, its search holds the first slot of the connection's searches.
    assert connection.search_in_memory_request(PATTERN, *[ignore] * 4) == 1
    connection.search_in_memory_cancel(1)
    del reader
    gc.collect()
    assert connection.search_in_memory_request(PATTERN, *[ignore] * 4) == 0
    if pulls:
        # An event that the server sends the cancelled search reaches nothing.
        assert standin.command(
            cmd="rule", action="event", kind="new", match_id=99, transition_id=99, search=1, times=1, service=50857
        )["ok"]
        assert connection.run_get_transition_count() == recording.TRANSITION_COUNT


def test_a_search_stream_frees_only_its_own_search(connection):
    stream = connection.search_in_memory_stream(PATTERN, *EVERY_TRANSITION, 10)
    # Its handle (the first) cancelled and given to another search.
    connection.search_in_memory_cancel(0)
    assert connection.search_in_memory_request(PATTERN, *[ignore] * 4) == 0
    with pytest.raises(Exception, match="did the search finish"):
        pa.RecordBatchReader.from_stream(stream).read_next_batch()
    del stream
    gc.collect()
    assert connection.search_in_memory_advance(0, 10) is False


def test_a_lost_connection_ends_a_search_stream_with_its_error_and_keeps_what_came(standin, connection):
    first = rows_by_advance(connection, PATTERN, *EVERY_TRANSITION)[0]
    reader = pa.RecordBatchReader.from_stream(connection.search_in_memory_stream(PATTERN, *EVERY_TRANSITION, 10))
    # The connection drops once the advance's events have reached the client.
    assert standin.command(cmd="rule", method="Query.advance", action="drop")["ok"]
    with pytest.raises(Exception) as lost:
        reader.read_next_batch()
    assert "disconnected" in str(lost.value).lower()
    assert reader.read_next_batch().to_pylist() == first
    with pytest.raises(Exception, match="(?i)disconnected"):
        reader.read_next_batch()


def wait_until_held(standin):
    """Until the stand-in holds a delayed answer back, its handler run."""
    deadline = time.monotonic() + REPLY_SECONDS
    while standin.command(cmd="held")["held"] == 0:
        assert time.monotonic() < deadline, "no answer held back"
        time.sleep(0.01)


def test_sigint_ends_a_search_pull_and_the_next_pulls_lose_nothing(standin):
    script = Script(standin.port)
    try:
        script.run(f"""
            import pyarrow as pa
            c = tormo_api.tormo_connection(port=port)
            def stream():
                return pa.RecordBatchReader.from_stream(c.search_in_memory_stream({PATTERN!r}, 0, {recording.TRANSITION_COUNT}, 10))
            whole = stream().read_all().to_pylist()
            reader = stream()
            read = reader.read_next_batch().to_pylist()
        """)
        # The second advance's events reach the client, then its answer waits.
        assert "KeyboardInterrupt" in interrupt_a_pull(
            standin, script, "Query.advance", lambda: wait_until_held(standin)
        )
        assert script.run("""
            rest = reader.read_all().to_pylist()
            result = read + rest == whole and len(read) < len(whole)
        """) == {"result": True}
    finally:
        assert script.stop() == 0
