"""What reading a number through a reference into a nested value costs, by how many owners the
reference resolves through on each read (a type description nested through its fields). The
baseline beside it reads the same number from a description that is no reference.

Run by hand against a build:  PYTHONPATH=build/python python3 bench/reference_read_bench.py
"""

import time

from tormo_api import MaybeField, MaybeTypeDescription


def nested(levels):
    """The outermost description and a reference to the one `levels` descriptions below it."""
    top = MaybeTypeDescription()
    inner = top
    for _ in range(levels):
        inner.fields.append(MaybeField())
        inner = inner.fields[0].type
    return top, inner


def read(description, count):
    for _ in range(count):
        description.size


def seconds(description, count, repeats=5):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        read(description, count)
        best = min(best, time.perf_counter() - start)
    return best


def main():
    count = 10**5
    print(f"{'levels':>7}{'owners':>8}{'ns/read':>10}{'baseline':>10}{'ratio':>8}")
    for levels in (1, 10, 100):
        top, inner = nested(levels)
        ours = seconds(inner, count) / count * 1e9
        base = seconds(MaybeTypeDescription(), count) / count * 1e9
        # Each level is a list of fields, one of its elements and that field's type.
        print(f"{levels:>7}{3 * levels:>8}{ours:>10.1f}{base:>10.1f}{ours / base:>8.2f}")


if __name__ == "__main__":
    main()
