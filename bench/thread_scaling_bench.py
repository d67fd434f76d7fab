"""How the client's throughput from Python grows with threads of one process: 1, 2 and 4
threads, each with a connection of its own to a benchmark server of its own (bench_server.cpp),
once with connections that give the interpreter lock up while they wait (release_gil=True) and
once with connections that keep it (the default).

    python3 bench/thread_scaling_bench.py [BUILD]    (a Release build, default build)

The operations, their length and the rounds are worker_scaling_bench.py's: the threads of a
run start together and each repeats its operation for SECONDS; the throughput of a run is the
sum of the threads' rates, the median of ROUNDS runs with the thread counts and both kinds of
connection interleaved. bench/ratios.py prints each as a ratio to one thread of its kind, and
the cost of giving the lock up on one thread (its time per call over the time with the lock
kept); on a machine with cores to spare, N threads that give the lock up would reach N.
"""

import os
import statistics
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import build_tree  # noqa: E402
from memory_history_pull_bench import BenchServer  # noqa: E402
from worker_scaling_bench import OPERATIONS, ROUNDS, rate_of  # noqa: E402

THREAD_COUNTS = (1, 2, 4)
LOCK = {"lock given up": True, "lock kept": False}


def thread_rate(port, operation, release_gil, start, rates):
    """On a thread: its rate of `operation`, in operations per second."""
    import tormo_api

    connection = tormo_api.tormo_connection("127.0.0.1", port, release_gil=release_gil)
    rates.append(rate_of(connection, operation, start))
    connection.disconnect()


def throughput(servers, operation, release_gil):
    """One run: the threads' summed rate, one thread per server."""
    start = threading.Barrier(len(servers))
    rates = []
    threads = [
        threading.Thread(target=thread_rate, args=(server.port, operation, release_gil, start, rates))
        for server in servers
    ]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if len(rates) != len(threads):
        raise RuntimeError("a thread failed")
    return sum(rates)


def throughputs(build):
    """{(operation, lock, threads): operations per second, the median of the rounds}."""
    build_tree.use_module_of(build)
    servers = [BenchServer(build) for _ in range(max(THREAD_COUNTS))]
    try:
        runs = {(operation, lock, n): [] for operation in OPERATIONS for lock in LOCK for n in THREAD_COUNTS}
        for _ in range(ROUNDS):
            for operation, lock, n in runs:
                runs[operation, lock, n].append(throughput(servers[:n], operation, LOCK[lock]))
    finally:
        for server in servers:
            server.stop()
    return {key: statistics.median(rates) for key, rates in runs.items()}


if __name__ == "__main__":
    build = build_tree.from_command_line()
    for (operation, lock, n), rate in throughputs(build).items():
        print(f"{operation:20} {lock:14} {n} thread{'s' if n > 1 else ' '}  {rate:12,.0f} /s")
