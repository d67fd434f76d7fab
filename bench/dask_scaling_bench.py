"""How the client's throughput from Python grows with the workers of a Dask cluster: a
`dask.distributed` LocalCluster of 1, 2 and 4 worker processes of one thread each, each worker
against a benchmark server of its own (bench_server.cpp), so that the figures measure the
client and Dask, not one server's core.

    python3 bench/dask_scaling_bench.py [BUILD]    (a Release build, default build)

The operations are worker_scaling_bench.py's: a classic call (run_get_transition_count) and a
page of the memory history. A task takes its worker thread's connection
(tormo_api.thread_connection, made at the worker's first task) and repeats its operation for
TASK_SECONDS. A run submits TASKS_PER_WORKER tasks for each worker at once and gathers them; its
throughput is the operations done over the run's wall time, which includes Dask's scheduling
of the tasks and the passing of their results. Each figure is the median of ROUNDS runs, the
clusters' runs interleaved, so that a change of load hits each alike. bench/ratios.py prints each
as a ratio to one worker; on a machine with cores to spare, N workers would reach N.
"""

import logging
import os
import statistics
import sys
import time

WORKER_COUNTS = (1, 2, 4)
OPERATIONS = ("classic call", "memory-history page")
TASK_SECONDS = 0.5
TASKS_PER_WORKER = 4
ROUNDS = 5

BENCH = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, BENCH)
import build_tree  # noqa: E402
from memory_history_pull_bench import BenchServer  # noqa: E402
from worker_scaling_bench import repeat_for, repeated_operation  # noqa: E402


def task(ports, operation, _number):
    """In a worker: how many times the operation ran in TASK_SECONDS on the worker thread's
    connection to the worker's own server."""
    import distributed

    import tormo_api

    connection = tormo_api.thread_connection("127.0.0.1", ports[distributed.get_worker().name])
    done, _ = repeat_for(repeated_operation(connection, operation), TASK_SECONDS)
    return done


def throughput(client, ports, operation, workers):
    """One run: the operations per second of TASKS_PER_WORKER tasks for each worker."""
    tasks = TASKS_PER_WORKER * workers
    began = time.perf_counter()
    futures = client.map(task, [ports] * tasks, [operation] * tasks, range(tasks), pure=False)
    done = sum(client.gather(futures))
    return done / (time.perf_counter() - began)


def throughputs(build):
    """{(operation, workers): operations per second, the median of the rounds}."""
    from dask.distributed import Client, LocalCluster

    # The workers, new interpreters started with this one's path, find the module and this
    # folder's functions by name.
    build_tree.use_module_of(build)
    servers = [BenchServer(build) for _ in range(max(WORKER_COUNTS))]
    clusters, clients = {}, {}
    try:
        for n in WORKER_COUNTS:
            clusters[n] = LocalCluster(
                n_workers=n, threads_per_worker=1, processes=True, dashboard_address=":0", silence_logs=logging.CRITICAL
            )
            clients[n] = Client(clusters[n])
        ports = [server.port for server in servers]
        for n in WORKER_COUNTS:  # every worker makes its connection and warms up
            for operation in OPERATIONS:
                throughput(clients[n], ports, operation, n)
        runs = {(operation, n): [] for operation in OPERATIONS for n in WORKER_COUNTS}
        for _ in range(ROUNDS):
            for operation in OPERATIONS:
                for n in WORKER_COUNTS:
                    runs[operation, n].append(throughput(clients[n], ports, operation, n))
    finally:
        # Last made, first closed: each cluster gives back the log level it found (silence_logs),
        # and the first one the level that lets everything through.
        for n in reversed(list(clients)):
            clients[n].close()
        for n in reversed(list(clusters)):
            clusters[n].close()
        for server in servers:
            server.stop()
    return {key: statistics.median(rates) for key, rates in runs.items()}


if __name__ == "__main__":
    build = build_tree.from_command_line()
    for (operation, n), rate in throughputs(build).items():
        print(f"{operation:20} {n} worker{'s' if n > 1 else ' '}  {rate:12,.0f} /s")
