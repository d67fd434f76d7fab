"""Paged queries read as Arrow streams: each batch is the next page, asked of the server when
the reader pulls it, and the paging rules hold: the end frees the handle, a stream left
half-way keeps it, Ctrl-C and a lost connection lose nothing fetched, and a stream that
outlives its connection fails cleanly."""

import gc
import threading
from dataclasses import dataclass

import duckdb
import polars as pl
import pyarrow as pa
import pytest

import tormo_api as t
from standin import recording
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


def test_a_stream_outlives_its_connection_and_fails_cleanly(standin):
    connection = t.tormo_connection(port=standin.port)
    reader = pa.RecordBatchReader.from_stream(
        connection.memory_history_query_stream(connection.memory_history_view_query(), 10)
    )
    assert reader.read_next_batch().num_rows == 10
    del connection
    gc.collect()
    with pytest.raises(Exception, match="The connection of this stream is gone"):
        reader.read_next_batch()


def test_a_stream_refuses_a_pull_from_another_thread(connection):
    reader = pa.RecordBatchReader.from_stream(
        connection.memory_history_query_stream(connection.memory_history_view_query(), 10)
    )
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
    assert reader.read_all().num_rows == len(recording.HISTORY)


def test_a_lost_connection_ends_a_stream_with_its_error_and_keeps_what_came(standin, connection):
    handle = connection.memory_history_view_query()
    reader = pa.RecordBatchReader.from_stream(connection.memory_history_query_stream(handle, 10))
    first = reader.read_next_batch()
    assert standin.command(cmd="rule", method="Query.nextN", action="drop")["ok"]
    with pytest.raises(Exception) as lost:
        reader.read_next_batch()
    assert "connection" in str(lost.value).lower() or "disconnected" in str(lost.value).lower()
    assert first.num_rows == 10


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
        # The pull ends with the interrupt's text, which the reader raises as its own error.
        pull = """
            try:
                reader.read_next_batch()
            except Exception as failure:
                result = str(failure)
        """
        standin.command(cmd="rule", action="delay", seconds=10, method="Query.nextN", times=1)
        standin.command(cmd="clear-log")
        script.start(pull)
        wait_for_request(standin, "Query.nextN")
        with stopped(standin.process):
            outcome = script.interrupt()
        assert "KeyboardInterrupt" in outcome["result"]
        assert script.run("""
            rest = pa.RecordBatchReader.from_stream(c.memory_history_query_stream(handle, 7)).read_all()
            result = read + rest.column("row_id").to_pylist() == whole and len(whole) > 1000
        """) == {"result": True}
    finally:
        assert script.stop() == 0
