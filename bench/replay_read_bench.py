"""A replay read from Python beside the same read from C++, against one stand-in server.

    PYTHONPATH=build/python python3 bench/replay_read_bench.py [build]

Reads 8 bytes of memory at a context with `tormo_connection.replay_read_virtual_buffer`,
then runs bench/replay_read_bench.cpp, which sends the same request through CapnpClient, and
prints the time per read of each and their ratio (Python over C++).
"""

import json
import os
import subprocess
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPO, "tests", "python"))

import tormo_api  # noqa: E402
from standin_process import StandIn  # noqa: E402

READS = 2000
ROUNDS = 5


def python_microseconds(port):
    """The best of a few rounds, per read."""
    connection = tormo_api.tormo_connection("127.0.0.1", port)
    address = tormo_api.VirtualAddress(0x600000)
    best = float("inf")
    for _ in range(ROUNDS):
        start = time.perf_counter()
        for _ in range(READS):
            connection.replay_read_virtual_buffer(5, address, 8)
        best = min(best, (time.perf_counter() - start) / READS)
    connection.disconnect()
    return best * 1e6


def cpp_microseconds(build, port):
    """Google Benchmark's best repetition, per read."""
    done = subprocess.run(
        [
            os.path.join(build, "bench", "replay_read_bench"),
            "--benchmark_format=json",
            f"--benchmark_repetitions={ROUNDS}",
        ],
        env={**os.environ, "TORMO_BENCH_PORT": str(port)},
        capture_output=True,
        text=True,
        check=True,
    )
    runs = [run for run in json.loads(done.stdout)["benchmarks"] if run.get("run_type") == "iteration"]
    return min(run["real_time"] for run in runs)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "build")
    server = StandIn()
    try:
        cpp = cpp_microseconds(build, server.port)
        python = python_microseconds(server.port)
    finally:
        server.stop()
    print(f"replay read of 8 bytes: C++ {cpp:.1f} us, Python {python:.1f} us, ratio Python/C++ {python / cpp:.2f}")


if __name__ == "__main__":
    main()
