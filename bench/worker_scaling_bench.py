"""How the client's throughput from Python grows with worker processes: 1, 2 and 4 workers,
each with a connection of its own to a benchmark server of its own (bench_server.cpp), so
that the figures measure the client and not one server's core.

    python3 bench/worker_scaling_bench.py [BUILD]    (a Release build, default build)

Two operations: a classic call (run_get_transition_count, an answer of 8 bytes) and a page
of the memory history (memory_history_query_next_n of PAGE accesses, a fresh query once a
query's accesses run out). The workers of a run start together and each repeats its
operation for SECONDS; the throughput of a run is the sum of the workers' rates. Each figure
is the median of ROUNDS runs, the worker counts interleaved, so that a change of load hits
each alike. bench/ratios.py prints each as a ratio to one worker; on a machine with cores
to spare, N workers would reach N.
"""

import multiprocessing
import os
import statistics
import sys
import time

WORKER_COUNTS = (1, 2, 4)
OPERATIONS = ("classic call", "memory-history page")
PAGE = 1000
SECONDS = 2.0
WARM_UP = 200
ROUNDS = 3

# The servers are bench_server, as memory_history_pull_bench.py starts it.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import build_tree  # noqa: E402
from memory_history_pull_bench import BenchServer  # noqa: E402


def repeated_operation(connection, operation):
    """The operation on a worker's connection, as a function of no argument."""
    if operation == "classic call":
        return connection.run_get_transition_count

    query = [connection.memory_history_view_query()]

    def page():
        if len(connection.memory_history_query_next_n(query[0], PAGE)) < PAGE:
            query[0] = connection.memory_history_view_query()  # the short page freed the handle

    return page


def repeat_for(run, seconds):
    """Calls run() again and again for about `seconds`: how many times, in how many seconds."""
    done = 0
    began = now = time.perf_counter()
    while now - began < seconds:
        run()
        done += 1
        now = time.perf_counter()
    return done, now - began


def rate_of(connection, operation, start):
    """The rate of `operation` on `connection` once `start` lets it go, in operations per second."""
    run = repeated_operation(connection, operation)
    for _ in range(WARM_UP):
        run()
    start.wait()
    done, seconds = repeat_for(run, SECONDS)
    return done / seconds


def worker(port, operation, start, rates):
    """In a worker process: its rate of `operation`, in operations per second."""
    import tormo_api

    connection = tormo_api.tormo_connection("127.0.0.1", port)
    rates.put(rate_of(connection, operation, start))
    connection.disconnect()


def throughput(context, servers, operation):
    """One run: the workers' summed rate, one worker per server."""
    start = context.Barrier(len(servers))
    rates = context.Queue()
    workers = [context.Process(target=worker, args=(server.port, operation, start, rates)) for server in servers]
    for process in workers:
        process.start()
    total = sum(rates.get() for _ in workers)
    for process in workers:
        process.join()
        if process.exitcode != 0:
            raise RuntimeError(f"a worker exited with {process.exitcode}")
    return total


def throughputs(build):
    """{(operation, workers): operations per second, the median of the rounds}."""
    build_tree.use_module_of(build)
    # Workers start afresh (their own interpreter): none inherits this process's state.
    context = multiprocessing.get_context("spawn")
    servers = [BenchServer(build) for _ in range(max(WORKER_COUNTS))]
    try:
        runs = {(operation, n): [] for operation in OPERATIONS for n in WORKER_COUNTS}
        for _ in range(ROUNDS):
            for operation in OPERATIONS:
                for n in WORKER_COUNTS:
                    runs[operation, n].append(throughput(context, servers[:n], operation))
    finally:
        for server in servers:
            server.stop()
    return {key: statistics.median(rates) for key, rates in runs.items()}


if __name__ == "__main__":
    build = build_tree.from_command_line()
    for (operation, n), rate in throughputs(build).items():
        print(f"{operation:20} {n} worker{'s' if n > 1 else ' '}  {rate:12,.0f} /s")
