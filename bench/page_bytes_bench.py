"""What reading a page's bytes costs when the page sits in a running context, whose parts
Python reaches as references found again through their owners on every access: the bytes
of every page of a context range, read through contexts.after.memory_pages[i].bytes, each
time from the range object down. The baseline beside it reads the same bytes from byte
lists that Python owns directly. The ratio is the cost of finding the page again, per page.

Run by hand against a build:  PYTHONPATH=build/python python3 bench/page_bytes_bench.py
"""

import time

from tormo_api import VirtualAddress, memory_page_chunk, running_context_range, vector_of_unsigned_char

PAGE_SIZE = 4096


def page(index):
    chunk = memory_page_chunk()
    chunk.logical_address, chunk.size, chunk.paged = VirtualAddress(index * PAGE_SIZE), PAGE_SIZE, True
    chunk.bytes.extend(bytes([index % 256]) * PAGE_SIZE)
    return chunk


def through_the_context(contexts, count):
    for index in range(count):
        contexts.after.memory_pages[index].bytes.to_bytearray


def from_own_lists(lists, count):
    for index in range(count):
        lists[index].to_bytearray


def best_of(runs, read, *arguments):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        read(*arguments)
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    for count in (16, 256):
        contexts = running_context_range()
        contexts.after.memory_pages.extend([page(index) for index in range(count)])
        lists = []
        for index in range(count):
            own = vector_of_unsigned_char()
            own.extend(bytes([index % 256]) * PAGE_SIZE)
            lists.append(own)
        measured = best_of(20, through_the_context, contexts, count)
        baseline = best_of(20, from_own_lists, lists, count)
        print(
            f"{count:4} pages: {measured / count * 1e6:7.2f} us/page, baseline {baseline / count * 1e6:7.2f} us/page, "
            f"ratio {measured / baseline:.2f}"
        )


if __name__ == "__main__":
    main()
