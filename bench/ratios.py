#!/usr/bin/env python3
"""Runs the benchmarks of a build and prints each measurement as a ratio to the baseline
run beside it, from medians of one run:

- decoding N memory accesses into a fresh list / copying the same bytes into a fresh buffer;
- a classic call through sync_send / the same raw Cap'n Proto call, answer not decoded;
- the peak memory of reading 256 MiB of memory through sync_send / through the raw call;
- the peak memory of a 256 MiB read taken into numpy (and by to_bytearray, bytes() and
  memoryview) / the client's own read of it (memory_read_numpy_bench.py);
- the time `import tormo_api` adds to `python3 -c pass`;
- the throughput of classic calls and of memory-history pages from Python with 2 and 4
  worker processes / with one, each worker against a server of its own
  (worker_scaling_bench.py);
- the same with 2 and 4 single-threaded workers of a Dask cluster / with one, each worker
  against a server of its own (dask_scaling_bench.py);
- the same with 2 and 4 threads of one process / with one, each thread with its own connection
  and server, for connections that give the interpreter lock up while they wait and, beside
  them, for connections that keep it; and the cost of giving it up on one thread, its time per
  operation / with the lock kept (thread_scaling_bench.py);
- a million memory accesses into a pyarrow table, and the same table built through Python
  objects, / the raw Cap'n Proto call plus a copy of its answer's bytes; a streamed query
  into pandas, and the same frame built through Python objects, / the raw calls of its pages
  (answer_tables_bench.py).

The calls are measured twice: with the C library's allocator as it comes, and with one
that keeps the memory it is given back. A large answer is read into a fresh list; were the
RPC message it comes in allocated anew as well, glibc's default thresholds would hand both
back to the system after every call, and each call would pay their page faults again (the
client reads its messages into kept storage for that reason, up to a bound). The second
figure leaves the allocator out; the page faults per call and the time of each side are
printed beside the first.

Usage: bench/ratios.py BUILD_DIR   (a Release build is what the figures are quoted from)
"""

import json
import os
import statistics
import subprocess
import sys
import time

import answer_tables_bench
import build_tree
import dask_scaling_bench
import memory_read_numpy_bench
import thread_scaling_bench
import worker_scaling_bench

# The largest threshold glibc takes (32 MiB); memory is never trimmed.
KEEPING_ALLOCATOR = "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=4294967295"


def medians(binary, repetitions=5, env=None, only=None):
    # Repetitions interleaved at random, so that a change of load hits every benchmark alike.
    out = subprocess.run(
        [
            binary,
            "--benchmark_format=json",
            f"--benchmark_repetitions={repetitions}",
            "--benchmark_report_aggregates_only=true",
            "--benchmark_enable_random_interleaving=true",
        ]
        + ([f"--benchmark_filter={only}"] if only else []),
        check=True,
        capture_output=True,
        text=True,
        env=env,
    ).stdout
    return {b["run_name"]: b for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"}


def print_ratios(title, results, pairs, key="real_time"):
    print(title)
    for measured, baseline in pairs:
        if measured in results and baseline in results:
            ratio = results[measured][key] / results[baseline][key]
            print(f"  {measured:45} / {baseline:35} = {ratio:6.2f}")


def print_calls(results, pairs):
    for pair in pairs:
        sides = [
            f"{name} {results[name]['real_time']:.0f} {results[name]['time_unit']}, "
            f"{results[name]['faults_per_call']:.1f} page faults"
            for name in pair
            if name in results
        ]
        print(f"  ({'; '.join(sides)} per call)")


def import_time(build, runs=40):
    env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"))

    def once(code):
        start = time.perf_counter()
        subprocess.run([sys.executable, "-c", code], check=True, env=env)
        return time.perf_counter() - start

    bare, imported = [], []
    for _ in range(runs):  # interleaved, so that a change of load hits both alike
        bare.append(once("pass"))
        imported.append(once("import tormo_api"))
    bare_ms, imported_ms = statistics.median(bare) * 1e3, statistics.median(imported) * 1e3
    print("import")
    print(
        f"  python3 -c pass: {bare_ms:.2f} ms; with import tormo_api: {imported_ms:.2f} ms; "
        f"added {imported_ms - bare_ms:.2f} ms (ratio {imported_ms / bare_ms:.2f})"
    )


def scaling(title, bench, build):
    """The throughputs of a scaling benchmark (worker_scaling_bench, dask_scaling_bench) as
    ratios to its first count of workers, then per second."""
    rates = bench.throughputs(build)
    results = {f"{operation}/{n}": {"throughput": rate} for (operation, n), rate in rates.items()}
    counts = bench.WORKER_COUNTS
    pairs = [(f"{operation}/{n}", f"{operation}/{counts[0]}") for operation in bench.OPERATIONS for n in counts[1:]]
    print_ratios(title, results, pairs, key="throughput")
    for operation in bench.OPERATIONS:
        per_second = ", ".join(f"{n}: {rates[operation, n]:,.0f}" for n in counts)
        print(f"  ({operation}s per second by workers, {per_second})")
    print(f"  ({os.cpu_count()} cores)")


def thread_scaling(build):
    rates = thread_scaling_bench.throughputs(build)
    counts = thread_scaling_bench.THREAD_COUNTS
    for lock in thread_scaling_bench.LOCK:
        results = {
            f"{operation}/{n}": {"throughput": rate} for (operation, kind, n), rate in rates.items() if kind == lock
        }
        pairs = [
            (f"{operation}/{n}", f"{operation}/{counts[0]}")
            for operation in thread_scaling_bench.OPERATIONS
            for n in counts[1:]
        ]
        print_ratios(f"throughput with N threads / with one, {lock}", results, pairs, key="throughput")
        for operation in thread_scaling_bench.OPERATIONS:
            per_second = ", ".join(f"{n}: {rates[operation, lock, n]:,.0f}" for n in counts)
            print(f"  ({operation}s per second by threads, {per_second})")
    print("time per operation on one thread, lock given up / lock kept")
    for operation in thread_scaling_bench.OPERATIONS:
        cost = rates[operation, "lock kept", counts[0]] / rates[operation, "lock given up", counts[0]]
        print(f"  {operation:45} = {cost:6.2f}")
    print(f"  (on {os.cpu_count()} cores)")


def main():
    build = build_tree.from_command_line("build-release")
    build_tree.use_module_of(build)
    bench = os.path.join(build, "bench")
    counts = [1, 10, 100, 1000, 10000, 100000, 1000000]
    times = medians(os.path.join(bench, "memory_access_bench"))
    print_ratios(
        "decode / memcpy",
        times,
        [(f"decode_memory_accesses/{n}", f"memcpy_memory_accesses/{n}") for n in counts]
        + [(f"decode_memory_accesses_from_string_stream/{n}", f"memcpy_memory_accesses/{n}") for n in counts],
    )
    call_pairs = [(f"sync_send_history/{n}", f"raw_call_history/{n}") for n in (10000, 1000000)] + [
        ("sync_send_transition_count", "raw_call_transition_count")
    ]
    calls = os.path.join(bench, "classic_call_bench")
    # Calls take tens of microseconds on a loaded machine: more repetitions for a steady median.
    results = medians(calls, repetitions=15, only="history|count")
    print_ratios("sync_send / raw call", results, call_pairs)
    print_calls(results, call_pairs)
    results = medians(calls, repetitions=3, only="peak")
    peak = [(n.replace("raw_call", "sync_send"), n) for n in results if n.startswith("raw_call_memory_read_peak")]
    print_ratios("peak memory of a memory read, sync_send / raw call", results, peak, key="peak_per_byte")
    for name, _ in peak:
        print(f"  ({name}: {results[name]['peak_per_byte']:.2f} bytes at the peak per byte read)")
    print_ratios(
        "sync_send / raw call, allocator keeping freed memory",
        medians(calls, 15, dict(os.environ, GLIBC_TUNABLES=KEEPING_ALLOCATOR), "history|count"),
        call_pairs,
    )
    memory_read_numpy_bench.print_peaks(build)
    import_time(build)
    scaling("throughput with N worker processes / with one", worker_scaling_bench, build)
    scaling("throughput with N single-threaded Dask workers / with one", dask_scaling_bench, build)
    thread_scaling(build)
    answer_tables_bench.print_ratios(build)


if __name__ == "__main__":
    main()
