"""What iterating a list class costs, per element, from 10^4 to 10^6 elements: every element
is handed out as a new reference into the list and released, right away or all together in
order. The baseline beside it makes and releases as many new objects of the same class by
its constructor, the same way; the ratio to it should not grow with the count.

Python's cyclic collector is paused while a run is timed: it walks every live object it
tracks, a cost of the interpreter that grows with the heap whatever makes the objects, and
that would hide how the list's own cost grows.

Run by hand against a build:  PYTHONPATH=build/python python3 bench/list_iteration_bench.py
"""

from best_time import best_seconds

from tormo_api import VirtualAddress, vector_of_VirtualAddress


def release_in_order(kept):
    for index in range(len(kept)):
        kept[index] = None


def iterate(values):
    for value in values:
        pass


def iterate_baseline(count):
    for offset in range(count):
        _ = VirtualAddress(offset)  # held until the next replaces it, as iterate holds each element


def keep_then_release(values):
    release_in_order(list(values))


def keep_then_release_baseline(count):
    release_in_order([VirtualAddress(offset) for offset in range(count)])


def main():
    print(f"{'scenario':<20}{'count':>9}{'ns/element':>12}{'baseline':>10}{'ratio':>8}")
    for run, baseline in ((iterate, iterate_baseline), (keep_then_release, keep_then_release_baseline)):
        for count in (10**4, 10**5, 10**6):
            values = vector_of_VirtualAddress()
            values.extend(VirtualAddress(offset) for offset in range(count))
            repeats = max(3, 10**6 // count)
            ours = best_seconds(run, values, repeats) / count * 1e9
            base = best_seconds(baseline, count, repeats) / count * 1e9
            print(f"{run.__name__:<20}{count:>9}{ours:>12.1f}{base:>10.1f}{ours / base:>8.2f}")


if __name__ == "__main__":
    main()
