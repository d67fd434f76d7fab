"""Every classic service answers from the recording, with a result that decodes whole."""

import pytest

from standin import recording as rec
from standin import services
from standin.codec import decode, encode
from standin.wire_types import (
    Criterion,
    ExecutionPoint,
    ExecutionRange,
    LogicalAddressRange,
    MemoryHistoryQuery,
    MiniSequence,
    PhysicalAddress,
    RangePhysicalAddress,
    RangeU8,
    RangeU64,
    RegisterSlice,
    SearchRequest,
    SequenceInRun,
    StringsContainQuery,
    StringsRangeQuery,
    TaintBuilder,
    TaintedData,
    TaintQuery,
    TransitionRange,
    VirtualAddress,
)

RUN = rec.RUN_NAME
DATA = VirtualAddress(offset=rec.DATA_BASE)
TAINT = TaintBuilder(RangeU64(5, 8), 0, {"m": TaintedData([RegisterSlice(0, RangeU8(0, 4))], [RangeU64(1, 2)])})


def same(expected):
    return lambda value: value == expected


def ids(value):
    return [s.id for s in value.results]


# number: (arguments, check of the result or None when only its decoding is checked)
CALLS = {
    1589: ([1, True, 30], lambda v: v.access_values == [12, 640, 1800] and len(v.symbols) == 3),
    2784: ([rec.point(10), True, True, False, "rcx", ExecutionPoint()], same(rec.point(11))),
    4010: ([], same(list(rec.LOGS))),
    4177: ([1000], same(500)),
    6093: (
        [
            [MiniSequence(VirtualAddress(offset=rec.CODE_BASE), 16, ["new"])],
            [MiniSequence(VirtualAddress(offset=rec.CODE_BASE), 16, ["entry point"])],
        ],
        same(True),
    ),
    6778: ([rec.point(4), 1], lambda v: (v.name, v.content) == ("rax", "0x4")),
    6869: ([TaintQuery()], same([])),
    6870: (
        [ExecutionRange(RUN, 2, -1, 1), [LogicalAddressRange(DATA, VirtualAddress(offset=rec.DATA_BASE + 1))]],
        lambda v: (
            v.before.numeric_registers["rax"].value == 8
            and v.after.numeric_registers["rax"].value == 12
            and v.after.memory_pages[0].paged
        ),
    ),
    7304: ([rec.tsc(2) - 5], same(rec.point(2))),
    9204: (
        [PhysicalAddress(True, 0x200000), PhysicalAddress(True, 0x200008)],
        lambda v: [a.timestamp for a in v[:4]] == [0, 1, 128, 129],
    ),
    11868: ([], same(list(rec.PHYSICAL_MEMORY))),
    13334: ([], lambda v: (v.project, v.server_mode) == (rec.PROJECT, 1)),
    13433: ([2500], same(None)),
    13969: ([5], same(rec.INITIAL_SERVICE_TIMEOUT)),
    15901: ([rec.point(7), []], lambda v: v.numeric_registers["rip"].value == rec.pc(7)),
    19402: ([5, VirtualAddress(offset=rec.DATA_BASE + 0x800), 12], same(b"Hello, world")),
    19567: ([rec.point(3)], same([rec.memory_access(3)])),
    24488: ([VirtualAddress(offset=rec.DATA_BASE + 0x10), rec.point(0)], same(PhysicalAddress(True, 0x200010))),
    24843: (["/usr/bin/demo"], lambda v: v.path == "/usr/bin/demo"),
    28226: ([0], same(list(rec.KERNEL_MAPPING))),
    33580: ([TaintQuery()], same([])),
    35692: ([], lambda v: [s.address.offset for s in v] == sorted(rec.INITIAL_STATIC_ANNOTATIONS)),
    36913: ([1500], same(rec.PROCESSES[1])),
    37554: ([], None),
    39036: ([], lambda v: (v.width, v.height) == (800, 600)),
    39413: ([RUN, SequenceInRun(index=3, trace_infos={1: "x"})], None),
    39484: ([StringsContainQuery(take=10, pattern="hello")], lambda v: ids(v) == [1, 6]),
    43076: ([ExecutionRange(RUN, 2, -1, 3)], lambda v: [s.index for s in v] == [2, 3, 4]),
    43828: (["e1000", ""], same(12)),
    45876: ([StringsRangeQuery(take=10, range=TransitionRange(0, 100))], lambda v: ids(v) == [1, 2]),
    45990: ([0, 0x401050], lambda v: (v.symbol.name, v.rva) == ("parse_input", 0x1050)),
    47310: (
        [
            MemoryHistoryQuery(take=2),
            RangePhysicalAddress(PhysicalAddress(True, 0x200000), PhysicalAddress(True, 0x200008)),
        ],
        lambda v: [a.timestamp for a in v.results] == [0, 1] and v.resume_key.row_id == 128,
    ),
    47825: (
        [0, LogicalAddressRange(VirtualAddress(offset=0x400800), VirtualAddress(offset=0x401800))],
        same([RangeU64(0x100800, 0x101800)]),
    ),
    48348: ([5], lambda v: v.symbol.name == "main"),
    48716: ([0, PhysicalAddress(True, 0x200800), 5], same(b"Hello")),
    49228: ([], lambda v: v.status == 0),
    49822: ([TAINT], same(["m"])),
    50857: ([], same(rec.TRANSITION_COUNT)),
    51322: ([rec.point(0), True, True, True, PhysicalAddress(True, 0x200008), 8], same(rec.point(2))),
    52268: ([0], same(list(rec.PROCESS_MAPPING))),
    52273: ([[MiniSequence(VirtualAddress(offset=rec.CODE_BASE + 16), 16, ["a"])]], None),
    55442: ([10], lambda v: v.asid == 0x1000 and v.registers[0] == (10).to_bytes(8, "little")),
    55484: (
        [ExecutionRange(RUN, 0, -1, 40), SearchRequest([Criterion(pattern="checksum")])],
        lambda v: [i.transition_id for i in v.content[:2]] == [32, 36],
    ),
    56863: ([RUN, 1, 2], lambda v: [s.sequence.index for s in v] == [1, 2] and len(v[0].instructions) == 4),
    63090: ([TaintQuery()], same([])),
    65242: ([rec.point(0), True, True, True, VirtualAddress(offset=rec.DATA_BASE + 8), 8], same(rec.point(2))),
    65250: (
        [rec.point(0), DATA, VirtualAddress(offset=rec.DATA_BASE + 0xFFF), b"Hello"],
        same([VirtualAddress(offset=rec.DATA_BASE + 0x800)]),
    ),
}


def call(state, number, args):
    svc = services.SERVICES[number]
    answer = services.answer(state, number, encode(list(svc.args), args))
    return decode([svc.result], answer)[0] if svc.result is not None else answer


def test_every_service_is_exercised():
    assert sorted(CALLS) == sorted(services.SERVICES)


@pytest.mark.parametrize("number", sorted(CALLS))
def test_service_answers_from_the_recording(number):
    args, check = CALLS[number]
    value = call(services.ServerState(), number, args)
    if check is None:
        assert value == b""
    else:
        assert check(value), value


def test_services_change_the_state_they_share():
    state = services.ServerState()
    assert call(state, 13969, [7]) == rec.INITIAL_SERVICE_TIMEOUT
    assert call(state, 13969, [0]) == 7
    call(state, 49822, [TAINT])
    assert [s.state_id for s in call(state, 6869, [TaintQuery()])] == [5, 6, 7]
    assert call(state, 63090, [TaintQuery()])[0].warnings == list(rec.TAINT_WARNINGS)
    call(state, 37554, [])
    assert call(state, 49228, []).status == 2
    call(state, 39413, [RUN, SequenceInRun(index=3, trace_infos={1: "x"})])
    assert call(state, 43076, [ExecutionRange(RUN, 3, -1, 1)])[0].trace_infos == {1: "x"}


@pytest.mark.parametrize(
    "number, args, message",
    [
        (1, [], "Unknown service 1"),
        (36913, [rec.TRANSITION_COUNT + 1], "Invalid context id 3001"),
        (19567, [ExecutionPoint("other run", 0, 0)], "Invalid execution point"),
        (19402, [0, VirtualAddress(offset=0x1000), 4], "Cannot read unmapped memory at 0x1000"),
        (43828, ["ne2000", ""], "Device ne2000 has no dissection profile"),
    ],
)
def test_request_outside_the_recording_fails(number, args, message):
    svc = services.SERVICES.get(number)
    payload = encode(list(svc.args), args) if svc else b""
    with pytest.raises(services.ServiceFailure, match=f"^{message}$"):
        services.answer(services.ServerState(), number, payload)
