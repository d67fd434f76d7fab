"""Memory methods against the stand-in: what each sends, what it returns, its docstring."""

import pytest

import tormo_api as t
from classic_calls import (
    calls,
    check_bad_answer,
    check_call,
    check_docstring,
    check_refused_after_disconnect,
    classic_call,
)
from standin import recording as rec
from standin.wire_types import (
    ExecutionPoint,
    LogicalAddressRange,
    MemoryHistoryQuery,
    MemoryHistoryResumeKey,
    PhysicalAddress,
    QueryDirection,
    RangePhysicalAddress,
    VirtualAddress,
)

RUN = rec.RUN_NAME
DATA = rec.DATA_BASE
DATA_PHYSICAL = rec.translate(DATA)
HELLO = DATA + 0x800  # "Hello, world"


def history_query(take, direction):
    query = t.MemoryHistoryQuery()
    query.take = take
    query.direction = direction
    return query


def physical_range(begin, end):
    addresses = t.PhysicalAddressRange()
    addresses.begin = t.PhysicalAddress(begin)
    addresses.end = t.PhysicalAddress(end)
    return addresses


def logical_range(begin, end):
    return t.logical_address_range(t.VirtualAddress(begin), t.VirtualAddress(end))


# (call, service, its arguments as the stand-in's values): the payload must be theirs, and
# the result the stand-in's answer to them.
CALLS = {
    "history between": (
        lambda c: c.memory_get_history_between(
            start=t.PhysicalAddress(DATA_PHYSICAL), end=t.PhysicalAddress(DATA_PHYSICAL + 16)
        ),
        9204,
        (PhysicalAddress(True, DATA_PHYSICAL), PhysicalAddress(True, DATA_PHYSICAL + 16)),
    ),
    "history between equal addresses": (
        lambda c: c.memory_get_history_between(t.PhysicalAddress(DATA_PHYSICAL), t.PhysicalAddress(DATA_PHYSICAL)),
        9204,
        (PhysicalAddress(True, DATA_PHYSICAL), PhysicalAddress(True, DATA_PHYSICAL)),
    ),
    "one slice of the history": (
        lambda c: c.memory_get_history_between_partial(
            addresses=physical_range(DATA_PHYSICAL, DATA_PHYSICAL + 8),
            query=history_query(5, t.QueryDirection.Descending),
        ),
        47310,
        (
            MemoryHistoryQuery(5, MemoryHistoryResumeKey(), QueryDirection.Descending),
            RangePhysicalAddress(PhysicalAddress(True, DATA_PHYSICAL), PhysicalAddress(True, DATA_PHYSICAL + 8)),
        ),
    ),
    "accesses of an instruction": (
        lambda c: c.memory_get_history_instruction(point=t.execution_point(3, 2)),
        19567,
        (ExecutionPoint(RUN, 3, 2),),
    ),
    "search a buffer": (
        lambda c: c.memory_search_buffer(
            t.execution_point(0, 0), t.VirtualAddress(DATA), t.VirtualAddress(DATA + rec.PAGE_SIZE - 1), "Hello"
        ),
        65250,
        (
            ExecutionPoint(RUN, 0, 0),
            VirtualAddress(offset=DATA),
            VirtualAddress(offset=DATA + rec.PAGE_SIZE - 1),
            b"Hello",
        ),
    ),
    # The point comes first from Python, the address first on the wire.
    "physical address": (
        lambda c: c.memory_get_physical_address(t.execution_point(7, 0), t.VirtualAddress(HELLO)),
        24488,
        (VirtualAddress(offset=HELLO), ExecutionPoint(RUN, 7, 0)),
    ),
    "physical address, keywords last first": (
        lambda c: c.memory_get_physical_address(address=t.VirtualAddress(HELLO), point=t.execution_point(7, 0)),
        24488,
        (VirtualAddress(offset=HELLO), ExecutionPoint(RUN, 7, 0)),
    ),
    "unmapped address": (
        lambda c: c.memory_get_physical_address(t.execution_point(7, 0), t.VirtualAddress(0x10)),
        24488,
        (VirtualAddress(offset=0x10), ExecutionPoint(RUN, 7, 0)),
    ),
    "physical ranges": (
        lambda c: c.memory_get_physical_memory_range(
            context_id=5, logical_range=logical_range(DATA + 0xFF0, DATA + 0x1000)
        ),
        47825,
        (5, LogicalAddressRange(VirtualAddress(offset=DATA + 0xFF0), VirtualAddress(offset=DATA + 0x1000))),
    ),
}


@pytest.mark.parametrize("call, service, arguments", CALLS.values(), ids=CALLS.keys())
def test_each_method_sends_its_arguments_and_returns_the_answer(standin, connection, call, service, arguments):
    check_call(standin, connection, call, service, arguments)


def test_the_answers_are_the_recording(connection):
    # What the table above compares with is not empty or invalid where it should not be.
    assert [
        int(a.offset)
        for a in connection.memory_search_buffer(
            t.execution_point(0, 0), t.VirtualAddress(DATA), t.VirtualAddress(DATA + rec.PAGE_SIZE - 1), "Hello"
        )
    ] == [HELLO]
    assert not connection.memory_get_physical_address(t.execution_point(7, 0), t.VirtualAddress(0x10)).valid
    assert (
        len(
            connection.memory_get_history_between_partial(
                history_query(5, t.QueryDirection.Ascending), physical_range(DATA_PHYSICAL, DATA_PHYSICAL + 8)
            ).results
        )
        == 5
    )


FAILURES = {
    "empty pattern": (
        lambda c: c.memory_search_buffer(t.execution_point(0, 0), t.VirtualAddress(DATA), t.VirtualAddress(DATA), ""),
        65250,
        (ExecutionPoint(RUN, 0, 0), VirtualAddress(offset=DATA), VirtualAddress(offset=DATA), b""),
        "Empty pattern",
    ),
    "range not fully mapped": (
        lambda c: c.memory_get_physical_memory_range(5, logical_range(DATA + 0xFF0, DATA + 0x1010)),
        47825,
        (5, LogicalAddressRange(VirtualAddress(offset=DATA + 0xFF0), VirtualAddress(offset=DATA + 0x1010))),
        f"Logical range is not fully mapped at 0x{DATA + 0x1000:x}",
    ),
}


@pytest.mark.parametrize("call, service, arguments, message", FAILURES.values(), ids=FAILURES.keys())
def test_a_server_refusal_reaches_python_with_its_message(standin, connection, call, service, arguments, message):
    with pytest.raises(RuntimeError) as failure:
        call(connection)
    assert str(failure.value) == message
    assert calls(standin) == [classic_call(service, *arguments)]


def test_after_disconnect_every_method_is_refused(standin, connection):
    check_refused_after_disconnect(standin, connection, [call for call, _, _ in CALLS.values()])


history_between, _, _ = CALLS["history between"]
one_slice, _, _ = CALLS["one slice of the history"]
physical_address, _, _ = CALLS["physical address"]

BAD_ANSWERS = {
    "empty list answer": (history_between, 9204, {"action": "truncate", "keep": 0}),
    # 2^62 accesses and nothing after: fails at once instead of allocating for them.
    "count larger than the bytes": (history_between, 9204, {"action": "raw", "hex": "0000000000000040"}),
    "slice cut in its first access": (one_slice, 47310, {"action": "truncate", "keep": 8 + 3}),
    "address cut short": (physical_address, 24488, {"action": "truncate", "keep": 5}),
}


@pytest.mark.parametrize("call, service, rule", BAD_ANSWERS.values(), ids=BAD_ANSWERS.keys())
def test_a_bad_answer_raises_and_the_connection_goes_on(standin, connection, call, service, rule):
    check_bad_answer(standin, connection, call, service, rule, "I/O operation failed")


DOCS = {
    "memory_get_history_between": (
        "memory_get_history_between( (tormo_connection)self, (PhysicalAddress)start, (PhysicalAddress)end) -> "
        "vector_of_memory_access",
        "Request the RAM history for a range of physical addresses\n\n"
        "It will return all the memory accesses for the requested memories (in physical form).\n\n"
        "Since we require physical address, logical addresses cannot be used here. See the "
        "[memory_get_physical_address] service if needed.\n\n"
        "@param start First memory to search\n"
        "@param end Last memory to search (excluded)\n",
    ),
    "memory_get_history_between_partial": (
        "memory_get_history_between_partial( (tormo_connection)self, (MemoryHistoryQuery)query, "
        "(PhysicalAddressRange)addresses) -> MemoryHistoryResult",
        "Request the RAM history for a range of physical addresses\n\n"
        "This service requires the generation of the memory_history database.\n\n"
        "It will return a slice of the memory accesses for the requested memories (in physical form).\n\n"
        "Since we require physical addresses, logical addresses cannot be used here. See the "
        "[memory_get_physical_address] service if needed.\n\n"
        "@param query Where to start the request, and how many results to fetch\n"
        "@param addresses Range of physical addresses in the query\n",
    ),
    "memory_get_history_instruction": (
        "memory_get_history_instruction( (tormo_connection)self, (execution_point)point) -> vector_of_memory_access",
        "Request the memory accesses for a specified execution point\n\n"
        "It will return all the memory accesses that occurred of a specific instruction.\n\n"
        "@param point Execution point when to search the memory accesses",
    ),
    "memory_search_buffer": (
        "memory_search_buffer( (tormo_connection)self, (execution_point)point, (VirtualAddress)first_address, "
        "(VirtualAddress)last_address, (str)pattern) -> vector_of_VirtualAddress",
        "Search in an arbitrary buffer from a memory segment at the specified point in time.\n\n"
        "@param point Point in time where to search data\n"
        "@param first_address First address to search (included)\n"
        "@param last_address Last address to search (included)\n"
        "@param pattern Raw string of the pattern to search. See binascii.unhexify if you need binary data.\n",
    ),
    "memory_get_physical_address": (
        "memory_get_physical_address( (tormo_connection)self, (execution_point)point, (VirtualAddress)address) -> "
        "PhysicalAddress",
        "Get the physical address of a logical one at a specific timestamp.\n\n"
        "**Warning**: This service will not execute page fault exceptions. If the specified address is not mapped, "
        "it will return an unmapped physical address.\n\n"
        "@param point Execution point when to translate\n"
        "@param address Address to translate\n",
    ),
    "memory_get_physical_memory_range": (
        "memory_get_physical_memory_range( (tormo_connection)self, (int)context_id, "
        "(logical_address_range)logical_range) -> vector_of_UInt64Range",
        "Get the physical memory ranges corresponding to a logical range at a specific context.\n\n"
        "If the specified address is not fully mapped, it will throw.\n\n"
        "@param context_id id of the context\n"
        "@param logical_range Logical range",
    ),
}


@pytest.mark.parametrize("name, signature, text", [(name, *doc) for name, doc in DOCS.items()], ids=DOCS.keys())
def test_docstring_and_keywords(name, signature, text):
    check_docstring(name, signature, text)
