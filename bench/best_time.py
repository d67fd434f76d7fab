"""The best of several timed runs of a call, Python's cyclic collector paused while each runs so
that a collection started by an earlier allocation does not land in the figure."""

import gc
import time


def best_seconds(run, argument, repeats):
    best = float("inf")
    for _ in range(repeats):
        gc.collect()
        gc.disable()
        start = time.perf_counter()
        run(argument)
        best = min(best, time.perf_counter() - start)
        gc.enable()
    return best
