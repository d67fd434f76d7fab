"""What a list of memory accesses costs to send to another process, per element, from 10^4 to
10^6 elements: pickle.dumps then pickle.loads of a `vector_of_memory_access`, as a worker
process hands its result back. The baseline beside it pickles and unpickles the same data as
plain Python tuples and numbers (the list's own pickled state), which is what a script would
otherwise send: the ratio is what the conversion between the list and that data adds, and
should not grow with the count.

Python's cyclic collector is paused while a run is timed, as in list_iteration_bench.py.

Run by hand against a build:  PYTHONPATH=build/python python3 bench/pickle_bench.py
"""

import pickle

from best_time import best_seconds

from tormo_api import PhysicalAddress, VirtualAddress, memory_access, vector_of_memory_access


def accesses(count):
    values = vector_of_memory_access()
    for index in range(count):
        access = memory_access()
        access.run_id, access.timestamp, access.instruction_index = 1, index, index % 7
        access.logical, access.physical = VirtualAddress(0x7FF0000 + index), PhysicalAddress(0x1000 + index)
        access.size, access.content = 8, index * 3
        values.append(access)
    return values


def round_trip(value):
    pickle.loads(pickle.dumps(value, pickle.HIGHEST_PROTOCOL))


def main():
    print(f"{'count':>9}{'ns/element':>12}{'baseline':>10}{'ratio':>8}{'bytes/element':>15}{'baseline':>10}")
    for count in (10**4, 10**5, 10**6):
        values = accesses(count)
        plain = values.__getstate__()
        repeats = max(3, 10**6 // count)
        ours = best_seconds(round_trip, values, repeats) / count * 1e9
        base = best_seconds(round_trip, plain, repeats) / count * 1e9
        size = len(pickle.dumps(values, pickle.HIGHEST_PROTOCOL)) / count
        base_size = len(pickle.dumps(plain, pickle.HIGHEST_PROTOCOL)) / count
        print(f"{count:>9}{ours:>12.1f}{base:>10.1f}{ours / base:>8.2f}{size:>15.1f}{base_size:>10.1f}")


if __name__ == "__main__":
    main()
