"""Filters by process and ring: each process spends the last KERNEL_SPAN contexts of its
turns in the kernel (ring 0). Context TRANSITION_COUNT, the state after the last transition,
is the worker's kernel idling for ever: filters see one range from it to the largest context
id. Ranges are cut at every change of process or ring, so shown runs can be adjacent."""

import enum

from standin.recording.layout import TRANSITION_COUNT
from standin.recording.operating_system import PROCESS_PERIOD, PROCESSES, process_at

LAST_CONTEXT = (1 << 64) - 1
KERNEL_SPAN = 100


class Ring(enum.IntEnum):
    """Ring filter policies; a run of contexts is in ring 3 or 0."""

    all, r3, r0 = range(3)


def ownership():
    """(begin, end, process index, ring) runs of contexts, end excluded, in order."""
    runs = []
    for turn in range(TRANSITION_COUNT // PROCESS_PERIOD):
        begin, kernel = turn * PROCESS_PERIOD, (turn + 1) * PROCESS_PERIOD - KERNEL_SPAN
        process = turn % len(PROCESSES)
        runs += [(begin, kernel, process, 3), (kernel, begin + PROCESS_PERIOD, process, 0)]
    runs.append((TRANSITION_COUNT, LAST_CONTEXT, PROCESSES.index(process_at(TRANSITION_COUNT)), 0))
    return tuple(runs)


def filter_ranges(hidden_processes=(), ring=Ring.all):
    """The ranges [begin, end) that pass a filter, in order; processes by index."""
    rings = {Ring.all: (0, 3), Ring.r3: (3,), Ring.r0: (0,)}[ring]
    return [
        (begin, end)
        for begin, end, process, run_ring in ownership()
        if process not in hidden_processes and run_ring in rings
    ]
