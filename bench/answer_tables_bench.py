"""A million memory accesses as a table, from the benchmark server (bench_server.cpp), each
way beside the baseline it is measured against:

- one page of a million into a pyarrow table (next_n, then pyarrow.table), beside the same
  nextN call made raw in C++ plus a copy of its answer's bytes into a fresh buffer
  (memory_history_pull_bench.cpp, raw_pull_memcpy/1000000); and the same table built through
  the Python objects of the page, as a script builds it without the export;
- a whole query streamed into a pandas DataFrame (memory_history_query_stream, pages of
  10,000), beside the same pages as raw nextN calls in C++ (raw_pull/10000): with pandas'
  own column types (pyarrow makes a Python dict of each row's virtual address there), and
  with columns that keep the Arrow data (pandas.ArrowDtype); and the frame a script builds
  without the export, from the Python values of the objects of the pages that next_n answers.

The C++ client's own pulls (pull/1000000, pull/10000) are printed beside. Each way starts
from a fresh query, so each time holds the server's answers too.

    python3 bench/answer_tables_bench.py [BUILD]    (a Release build, default build)

Each side's time is the best of a few rounds, each round in a fresh process, the sides
alternating round by round; within a round, the ways of a second or less are timed REPEATS
times (a loaded machine's figures for them scatter by half), the ways through objects once.
"""

import json
import sys
import time

import build_tree
import memory_history_pull_bench as pull_bench

MILLION = pull_bench.MILLION
PAGE = 10_000
ROUNDS = 5
REPEATS = 3
COLUMNS = ("row_id", "transition", "physical_address", "virtual_address", "size", "operation")


def timed(action):
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


def append_values(accesses, columns):
    """Each access's fields as Python values, at the end of `columns`."""
    for access in accesses:
        columns["row_id"].append(access.row_id)
        columns["transition"].append(access.transition)
        columns["physical_address"].append(access.physical_address)
        address = access.virtual_address.value
        columns["virtual_address"].append(
            None
            if address is None
            else {
                "offset": address.offset,
                "segment_index": address.segment_index,
                "segment_register": address.segment_register.name,
            }
        )
        columns["size"].append(access.size)
        columns["operation"].append(access.operation.name)


def values_of(pages):
    """The columns of `pages` (lists of accesses) as lists of their objects' Python values."""
    columns = {name: [] for name in COLUMNS}
    for page in pages:
        append_values(page, columns)
    return columns


def print_python_seconds():
    """Run as `--time`: each way once untimed, then timed, on one connection."""
    import pandas
    import pyarrow

    connection = pull_bench.child_connection()

    def page(n=MILLION):
        return connection.memory_history_query_next_n(connection.memory_history_view_query(), n)

    # The export's schema, which the tables built through objects take; the same rows either way.
    sample = page(1000)
    schema = pyarrow.table(sample).schema
    if pyarrow.table(values_of([sample]), schema=schema).to_pylist() != pyarrow.table(sample).to_pylist():
        raise RuntimeError("the table built through objects is not the export's")

    # The two ways of the page also time their conversion alone, the page in hand: the
    # fetch is the same for both, and most of the export's time.
    converting = {}

    def converted(name, convert, accesses):
        converting[name] = min(converting.get(name, float("inf")), timed(lambda: convert(accesses)))

    def table_of_page():
        converted("export alone", pyarrow.table, page())

    def table_through_objects_of_page():
        converted("objects alone", lambda accesses: pyarrow.table(values_of([accesses]), schema=schema), page())

    def stream():
        return pyarrow.RecordBatchReader.from_stream(
            connection.memory_history_query_stream(connection.memory_history_view_query(), PAGE)
        )

    def streamed_frame():
        assert len(stream().read_pandas()) == MILLION

    def streamed_arrow_frame():
        assert len(stream().read_all().to_pandas(types_mapper=pandas.ArrowDtype)) == MILLION

    def frame_through_objects_of_pages():
        handle = connection.memory_history_view_query()
        pages = []
        while len(pages) * PAGE < MILLION:
            pages.append(connection.memory_history_query_next_n(handle, PAGE))
        connection.memory_history_query_cancel(handle)
        assert len(pandas.DataFrame(values_of(pages))) == MILLION

    seconds = {}
    for name, action, repeats in [
        ("table", table_of_page, REPEATS),
        ("table through objects", table_through_objects_of_page, 1),
        ("stream", streamed_frame, REPEATS),
        ("stream, Arrow types", streamed_arrow_frame, REPEATS),
        ("stream through objects", frame_through_objects_of_pages, 1),
    ]:
        action()
        seconds[name] = min(timed(action) for _ in range(repeats))
    seconds.update(converting)
    print(json.dumps(seconds))


def best_seconds(build, port):
    """{way: the best of ROUNDS}, for the C++ pulls by (name, batch), for Python by name."""
    best = {}
    for _ in range(ROUNDS):
        measured = dict(pull_bench.cpp_seconds(build, port, "pull|raw_pull|raw_pull_memcpy", REPEATS))
        measured.update(json.loads(pull_bench.child_output([sys.executable, __file__, "--time"], port)))
        for way, seconds in measured.items():
            best[way] = min(best.get(way, float("inf")), seconds)
    return best


def print_ratios(build):
    build_tree.use_module_of(build)
    server = pull_bench.BenchServer(build)
    try:
        best = best_seconds(build, server.port)
    finally:
        server.stop()
    raw_page, raw_pages = best["raw_pull_memcpy", MILLION], best["raw_pull", PAGE]

    def line(what, way, baseline, baseline_seconds):
        return f"  {what:58} {way:22} / {baseline:19} = {best[way] / baseline_seconds:6.2f}"

    print(f"a million memory accesses as a table, best of {ROUNDS}")
    print(line("one page into a pyarrow table", "table", "raw call + memcpy", raw_page))
    print(line("", "table through objects", "raw call + memcpy", raw_page))
    print(line("", "table through objects", "table", best["table"]))
    print(line("  the page in hand", "objects alone", "export alone", best["export alone"]))
    print(line(f"a streamed query into pandas, pages of {PAGE:,}", "stream", "raw calls", raw_pages))
    print(line("", "stream, Arrow types", "raw calls", raw_pages))
    print(line("", "stream through objects", "raw calls", raw_pages))
    print(line("", "stream through objects", "stream", best["stream"]))
    print(line("", "stream through objects", "stream, Arrow types", best["stream, Arrow types"]))
    ways = ", ".join(
        f"{way} {best[way]:.3f}" for way in ("table", "table through objects", "export alone", "objects alone")
    )
    pages = ", ".join(f"{way} {best[way]:.3f}" for way in ("stream", "stream, Arrow types", "stream through objects"))
    print(
        f"  (seconds: one page: {ways}, raw call + memcpy {raw_page:.3f},"
        f" the C++ client's pull {best['pull', MILLION]:.3f};"
        f" pages: {pages}, raw calls {raw_pages:.3f}, the C++ client's pull {best['pull', PAGE]:.3f})"
    )


if __name__ == "__main__":
    if sys.argv[1:2] == ["--time"]:
        print_python_seconds()
    else:
        print_ratios(build_tree.from_command_line())
