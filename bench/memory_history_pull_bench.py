"""A million memory accesses pulled through tormo_connection.memory_history_query_next_n,
beside the same pull through the C++ client (memory_history_pull_bench.cpp), from one
benchmark server (bench_server.cpp) in a process of its own.

    python3 bench/memory_history_pull_bench.py [BUILD]    (a Release build, default build)

Each side pulls in calls of 10,000 accesses, each answer dropped before the next call (the
way a script walks the history), and in one call of a million (the whole answer at once). For each it
prints accesses per second (best of a few rounds), the growth of the resident set at its
peak over one pull (in a fresh process for each side), and the ratios Python/C++. Then what
the million accesses cost once a script holds each as a Python object, beside the bytes the
client holds for them and the bytes of the server's answer.
"""

import gc
import json
import os
import subprocess
import sys
import time

import build_tree

MILLION = 1_000_000
BATCHES = (10_000, MILLION)
ROUNDS = 5


def kib_of(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {field} in /proc/self/status")


def pull(connection, batch):
    """A fresh query read to a million accesses in calls of `batch`, each answer dropped
    before the next call, as memory_history_pull_bench.cpp does."""
    handle = connection.memory_history_view_query()
    pulled = 0
    while pulled < MILLION:
        got = len(connection.memory_history_query_next_n(handle, min(batch, MILLION - pulled)))
        if got == 0:
            raise RuntimeError("the server holds fewer than a million accesses")
        pulled += got
    connection.memory_history_query_cancel(handle)


def cpp_seconds(build, port, only="pull", repetitions=1):
    """The best of `repetitions` timed pulls of each batch size by Google Benchmark, for a
    million accesses, of the benchmarks named `only` (a regular expression):
    {(name, batch): seconds}."""
    runs = json.loads(
        child_output(
            [
                os.path.join(build, "bench", "memory_history_pull_bench"),
                "--benchmark_format=json",
                f"--benchmark_filter=^({only})/",
                f"--benchmark_repetitions={repetitions}",
            ],
            port,
        )
    )["benchmarks"]
    best = {}
    for run in runs:
        if run.get("run_type", "iteration") == "iteration":
            name, batch = run["run_name"].split("/")[:2]
            best[name, int(batch)] = min(best.get((name, int(batch)), float("inf")), run["real_time"] / 1e3)
    return best


def print_python_seconds():
    """Run as `--time`: one timed pull of each batch size, for a million accesses, the way
    memory_history_pull_bench.cpp times them: in order, each on a connection of its own
    after one untimed pull (a process's first pulls pay for its first pages, and the
    allocator's thresholds grow with what it has been given back)."""
    seconds = {}
    for batch in BATCHES:
        connection = child_connection()
        pull(connection, batch)
        start = time.perf_counter()
        pull(connection, batch)
        seconds[batch] = time.perf_counter() - start
        connection.disconnect()
    print(json.dumps(seconds))


def best_seconds(build, port):
    """The best of a few rounds of each side, each round in fresh processes. The rounds
    alternate between the sides, so that neither meets a server or a machine warmer than
    the other did (the server's first answers pay for its first pages)."""
    cpp, python = {}, {}
    for _ in range(ROUNDS):
        for (_, batch), seconds in cpp_seconds(build, port).items():
            cpp[batch] = min(cpp.get(batch, float("inf")), seconds)
        for batch, seconds in json.loads(child_output([sys.executable, __file__, "--time"], port)).items():
            python[int(batch)] = min(python.get(int(batch), float("inf")), seconds)
    return cpp, python


def child_output(command, port):
    """What a fresh process prints: each round and each measure of memory runs in one of its own."""
    return subprocess.run(
        command, env={**os.environ, "TORMO_BENCH_PORT": str(port)}, capture_output=True, text=True, check=True
    ).stdout


def child_connection():
    """In a fresh process, started by child_output: the server's port is in TORMO_BENCH_PORT."""
    import tormo_api

    return tormo_api.tormo_connection("127.0.0.1", int(os.environ["TORMO_BENCH_PORT"]))


def print_peak_of_pull(batch):
    """Run as `--peak BATCH`: the growth of the resident set at its peak over one pull."""
    connection = child_connection()
    before = kib_of("VmRSS")
    pull(connection, int(batch))
    print(json.dumps(kib_of("VmHWM") - before))


def print_cost_of_objects():
    """Run as `--objects`: a million accesses pulled in one call, then each handed out as a
    Python object and kept."""
    connection = child_connection()
    before = kib_of("VmRSS")
    accesses = connection.memory_history_query_next_n(connection.memory_history_view_query(), MILLION)
    held = kib_of("VmRSS")
    gc.disable()  # the collector's walks over a growing heap are not the objects' cost
    start = time.perf_counter()
    objects = list(accesses)
    seconds = time.perf_counter() - start
    assert len(objects) == MILLION
    print(json.dumps({"list_kib": held - before, "objects_kib": kib_of("VmRSS") - held, "seconds": seconds}))


class BenchServer:
    """bench_server, serving a million accesses per query; it stops when its input closes."""

    def __init__(self, build):
        self.process = subprocess.Popen(
            [os.path.join(build, "bench", "bench_server"), str(MILLION)],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            text=True,
        )
        self.port = int(self.process.stdout.readline())

    def stop(self):
        self.process.stdin.close()
        self.process.wait()


def main():
    build = build_tree.from_command_line()
    build_tree.use_module_of(build)
    cpp_binary = os.path.join(build, "bench", "memory_history_pull_bench")
    server = BenchServer(build)
    try:
        cpp, python = best_seconds(build, server.port)
        cpp_peak = {
            batch: json.loads(child_output([cpp_binary, "--peak", str(batch)], server.port)) for batch in BATCHES
        }
        python_peak = {
            batch: json.loads(child_output([sys.executable, __file__, "--peak", str(batch)], server.port))
            for batch in BATCHES
        }
        objects = json.loads(child_output([sys.executable, __file__, "--objects"], server.port))
        sizes = json.loads(child_output([cpp_binary, "--sizes"], server.port))
    finally:
        server.stop()

    print(f"pulling {MILLION:,} memory accesses through next_n, best of {ROUNDS}; peak RSS growth of one pull")
    for batch in BATCHES:
        calls = f"{MILLION // batch} call{'s' if batch < MILLION else ''} of {batch:,}"
        print(
            f"  {calls:22} C++ {MILLION / cpp[batch] / 1e6:6.2f} M/s  Python {MILLION / python[batch] / 1e6:6.2f} M/s"
            f"  time Python/C++ {python[batch] / cpp[batch]:5.2f}"
            f"  | peak C++ {cpp_peak[batch] / 1024:7.1f} MiB  Python {python_peak[batch] / 1024:7.1f} MiB"
            f"  Python/C++ {python_peak[batch] / max(cpp_peak[batch], 1):5.2f}"
        )
    per_access = 1024 / MILLION
    print(
        f"holding a million accesses, bytes per access: the client's values {sizes['held']},"
        f" the server's answer {sizes['wire']:.0f};"
        f" the list from Python {objects['list_kib'] * per_access:.0f},"
        f" each access then made a Python object {objects['objects_kib'] * per_access:.0f} more"
        f" (made in {objects['seconds']:.2f} s)"
    )


if __name__ == "__main__":
    if sys.argv[1:2] == ["--peak"]:
        print_peak_of_pull(sys.argv[2])
    elif sys.argv[1:2] == ["--time"]:
        print_python_seconds()
    elif sys.argv[1:2] == ["--objects"]:
        print_cost_of_objects()
    else:
        main()
