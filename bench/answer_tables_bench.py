"""A million memory accesses as a table, from the benchmark server (bench_server.cpp):

- one page of a million into a pyarrow table (next_n, then pyarrow.table), beside the same
  page pulled by the C++ client alone (memory_history_pull_bench.cpp, pull/1000000), and
  beside the same table built through the Python objects of the page;
- a whole query streamed into a pandas DataFrame (memory_history_query_stream, pages of
  10,000), beside the same pages pulled by the C++ client alone (pull/10000).

    python3 bench/answer_tables_bench.py [BUILD]    (a Release build, default build)

Each side's time is the best of a few rounds, each round in a fresh process.
"""

import json
import os
import sys
import time

import memory_history_pull_bench as pull_bench

MILLION = pull_bench.MILLION
PAGE = 10_000
ROUNDS = 3


def timed(action):
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


def print_python_seconds():
    """Run as `--time`: each way once untimed, then timed, on one connection."""
    import pyarrow

    connection = pull_bench.child_connection()

    def page():
        return connection.memory_history_query_next_n(connection.memory_history_view_query(), MILLION)

    def table_of_page():
        pyarrow.table(page())

    def table_through_objects():
        accesses = page()
        columns = {name: [] for name in ("row_id", "transition", "physical_address", "size", "operation")}
        for access in accesses:
            columns["row_id"].append(access.row_id)
            columns["transition"].append(access.transition)
            columns["physical_address"].append(access.physical_address)
            columns["size"].append(access.size)
            columns["operation"].append(str(access.operation))
        pyarrow.table(columns)

    def streamed_frame():
        stream = connection.memory_history_query_stream(connection.memory_history_view_query(), PAGE)
        frame = pyarrow.RecordBatchReader.from_stream(stream).read_pandas()
        assert len(frame) == MILLION

    seconds = {}
    for name, action in [("table", table_of_page), ("objects", table_through_objects), ("stream", streamed_frame)]:
        action()
        seconds[name] = timed(action)
    print(json.dumps(seconds))


def main():
    build = os.path.abspath(
        sys.argv[1]
        if len(sys.argv) > 1
        else os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "build")
    )
    print_ratios(build)


def print_ratios(build):
    sys.path.insert(0, os.path.join(build, "python"))
    os.environ["PYTHONPATH"] = os.pathsep.join(
        filter(None, [os.path.join(build, "python"), os.environ.get("PYTHONPATH")])
    )
    server = pull_bench.BenchServer(build)
    try:
        cpp, python = {}, {}
        for _ in range(ROUNDS):
            for batch, seconds in pull_bench.cpp_seconds(build, server.port).items():
                cpp[batch] = min(cpp.get(batch, float("inf")), seconds)
            measured = json.loads(pull_bench.child_output([sys.executable, __file__, "--time"], server.port))
            for name, seconds in measured.items():
                python[name] = min(python.get(name, float("inf")), seconds)
    finally:
        server.stop()
    print(f"a million memory accesses as a table, best of {ROUNDS}")
    print(
        f"  one page into a pyarrow table / the C++ client's pull of it: {python['table'] / cpp[MILLION]:5.2f}"
        f"  ({python['table']:.3f} s, {cpp[MILLION]:.3f} s)"
    )
    print(
        f"  the same table through Python objects / through the export: {python['objects'] / python['table']:5.2f}"
        f"  ({python['objects']:.3f} s)"
    )
    print(
        f"  a streamed query into pandas, pages of {PAGE:,} / the C++ client's pages:"
        f" {python['stream'] / cpp[PAGE]:5.2f}  ({python['stream']:.3f} s, {cpp[PAGE]:.3f} s)"
    )


if __name__ == "__main__":
    if sys.argv[1:2] == ["--time"]:
        print_python_seconds()
    else:
        main()
