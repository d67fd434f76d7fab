"""The peak memory of a 256 MiB memory read taken into numpy, against the client's own read of
it: numpy.frombuffer over the read's byte list adds nothing to the client's peak, where today's
to_bytearray (and bytes()) add a copy of the read. Each way runs in a fresh interpreter of its
own, so that its high-water mark of resident memory is its own. Two figures per way, each per
byte read: the growth of that mark over the read and the way (the read's own peak holds its
message and its list at once, which a copy made after the message is freed may not pass), and
the growth of the resident memory still held once the way has taken the bytes. The server is
bench_server (bench_server.cpp), which answers a physical read of any size.

    python3 bench/memory_read_numpy_bench.py [BUILD]    (a Release build, default build)

bench/ratios.py prints each way as a ratio to the client's own read.
"""

import os
import subprocess
import sys

SIZE = 256 << 20
ROUNDS = 3

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import build_tree  # noqa: E402
from memory_history_pull_bench import BenchServer  # noqa: E402

# What each way does with the read's list `data`; the client's own read is the baseline.
WAYS = {
    "client read": "pass",
    "numpy.frombuffer": "taken = numpy.frombuffer(data, dtype=numpy.uint8); assert int(taken[-1]) == 0x5A",
    "memoryview": "taken = memoryview(data); assert taken[-1] == 0x5A",
    "to_bytearray": "taken = data.to_bytearray; assert taken[-1] == 0x5A",
    "bytes()": "taken = bytes(data); assert taken[-1] == 0x5A",
}
BASELINE = "client read"

CHILD = """
import resource
import numpy
import tormo_api


def resident():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))


connection = tormo_api.tormo_connection("127.0.0.1", {port})
before, resident_before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, resident()
data = connection.replay_read_physical_buffer(0, tormo_api.PhysicalAddress(0), {size})
{way}
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print((peak - before) * 1024 / {size}, (resident() - resident_before) * 1024 / {size})
"""


def growth_per_byte(build, port, way):
    """The growth of the resident high-water mark over the read and the way, and of the
    resident memory held after them, per byte read."""
    out = subprocess.run(
        [sys.executable, "-c", CHILD.format(port=port, size=SIZE, way=WAYS[way])],
        check=True,
        capture_output=True,
        text=True,
    ).stdout
    peak, held = out.split()
    return float(peak), float(held)


def growths(build):
    """The median growths per byte of each way, the ways interleaved round by round."""
    build_tree.use_module_of(build)
    server = BenchServer(build)
    try:
        runs = {way: [] for way in WAYS}
        for _ in range(ROUNDS):
            for way in WAYS:
                runs[way].append(growth_per_byte(build, server.port, way))
    finally:
        server.stop()
    return {way: [sorted(figure)[len(figure) // 2] for figure in zip(*values)] for way, values in runs.items()}


def print_peaks(build):
    found = growths(build)
    for index, what in enumerate(("peak memory of", "memory still held after")):
        print(f"{what} a {SIZE >> 20} MiB read taken from Python / the client's own read")
        for way, figures in found.items():
            if way != BASELINE:
                print(f"  {way:45} / {BASELINE:35} = {figures[index] / found[BASELINE][index]:6.2f}")
        print(
            "  ("
            + "; ".join(f"{way}: {figures[index]:.2f}" for way, figures in found.items())
            + " bytes per byte read)"
        )


if __name__ == "__main__":
    print_peaks(build_tree.from_command_line())
