"""The stand-in's byte format against vectors written out by hand."""

import struct

import pytest

from standin import services
from standin.codec import BOOL, I32, TEXT, U64, CodecError, Map, Optional, Vector, decode, encode
from standin.wire_types import (
    Context,
    ExecutionPoint,
    MappedBinary,
    MappedMemoryArea,
    MemoryHistoryQuery,
    MemoryHistoryResumeKey,
    PhysicalAddress,
    RangeU8,
    RangeU64,
    RegisterSlice,
    SearchRequest,
    SegmentRegister,
    StringsContainQuery,
    StringsRangeQuery,
    StringsResumeKey,
    Symbolic,
    SymbolLocation,
    TaintBuilder,
    TaintProgress,
    TaintQuery,
    TaintWarningState,
    TransitionRange,
    VirtualAddress,
)


def u64(v):
    return struct.pack("<Q", v)


def i32(v):
    return struct.pack("<i", v)


def text(b):
    return u64(len(b)) + b


SENTINEL = bytes.fromhex("FECAADDBBAADDBBA")

ROUND_TRIPS = [
    ("text", TEXT, "abc", bytes.fromhex("0300000000000000 616263")),
    ("empty text", TEXT, "", bytes(8)),
    ("empty optional", Optional(U64), None, b"\x00"),
    ("optional", Optional(U64), 5, bytes.fromhex("01 0500000000000000")),
    ("empty vector", Vector(U64), [], bytes(8)),
    ("map in key order", Map(I32, TEXT), {5: "a", -1: "b"}, u64(2) + i32(-1) + text(b"b") + i32(5) + text(b"a")),
    ("physical address", PhysicalAddress.kind, PhysicalAddress(True, 256), bytes.fromhex("01 0001000000000000")),
    (
        "virtual address, register",
        VirtualAddress.kind,
        VirtualAddress(SegmentRegister.cs, 0, 64),
        bytes.fromhex("4000000000000000 0000 02"),
    ),
    (
        "virtual address, selector",
        VirtualAddress.kind,
        VirtualAddress(SegmentRegister.selector, 51, 16),
        bytes.fromhex("1000000000000000 3300 00"),
    ),
    (
        "execution point",
        ExecutionPoint.kind,
        ExecutionPoint("Execution run", 5, -1),
        text(b"Execution run") + u64(5) + b"\xff\xff\xff\xff",
    ),
    ("default memory-history key", MemoryHistoryResumeKey.kind, MemoryHistoryResumeKey(), b"\x00" + SENTINEL * 2),
    (
        "memory-history query",
        MemoryHistoryQuery.kind,
        MemoryHistoryQuery(100, MemoryHistoryResumeKey(), 1),
        u64(100) + b"\x00" + SENTINEL * 2 + b"\x01",
    ),
    (
        "strings contain query",
        StringsContainQuery.kind,
        StringsContainQuery(10, StringsResumeKey(), 1, "abc"),
        text(b"abc") + u64(10) + bytes(17) + b"\x01",
    ),
    (
        "strings range query",
        StringsRangeQuery.kind,
        StringsRangeQuery(10, StringsResumeKey(True, 0, 0), 1, TransitionRange(5, 9)),
        u64(5) + u64(9) + u64(10) + b"\x01" + bytes(16) + b"\x01",
    ),
    ("default symbol location", SymbolLocation.kind, SymbolLocation(), bytes(61)),
    (
        "mapped binary",
        MappedBinary.kind,
        MappedBinary("abc", 0x10000, [MappedMemoryArea(0x10000, 0x1000)]),
        u64(0x10000) + text(b"abc") + u64(1) + u64(0x10000) + u64(0x1000),
    ),
    (
        "register symbolic",
        Symbolic.kind,
        Symbolic(name="ax", type=8, size=2),
        text(b"ax")
        + bytes(9)
        + bytes(8)
        + b"\x00\x00\x01"
        + b"\x00"
        + bytes(8)
        + b"\x08\x00\x00\x00"
        + b"\x00"
        + b"\x02\x00",
    ),
    ("register slice", RegisterSlice.kind, RegisterSlice(3, RangeU8(0, 4)), u64(3) + b"\x01\x00\x04"),
    ("whole register", RegisterSlice.kind, RegisterSlice(3), u64(3) + b"\x00"),
    ("default taint query", TaintQuery.kind, TaintQuery(), bytes(7)),
    (
        "taint query with markers",
        TaintQuery.kind,
        TaintQuery(markers=[5]),
        bytes(4) + b"\x01" + u64(1) + u64(5) + b"\x00\x00",
    ),
    ("default taint builder", TaintBuilder.kind, TaintBuilder(), bytes(16) + b"\x02" + bytes(8) + b"\x00"),
    (
        "search request without criteria",
        SearchRequest.kind,
        SearchRequest(),
        b"\x01" + bytes(8) + b"\x01" + bytes(4) + bytes(8),
    ),
    (
        "context",
        Context.kind,
        Context(7, {8: b"\x01\x02", 0: b""}),
        u64(7) + u64(2) + u64(0) + u64(0) + u64(8) + u64(2) + b"\x01\x02",
    ),
]


@pytest.mark.parametrize(
    "kind, value, payload", [case[1:] for case in ROUND_TRIPS], ids=[case[0] for case in ROUND_TRIPS]
)
def test_values_write_and_read_their_bytes(kind, value, payload):
    assert encode([kind], [value]) == payload
    assert decode([kind], payload) == [value]


READS = [
    ("any non-zero flag is present", Optional(U64), b"\x02" + u64(5), 5),
    ("any non-zero byte is true", BOOL, b"\x07", True),
    ("slice flag 02", RegisterSlice.kind, u64(3) + b"\x02\x01\x02", RegisterSlice(3, RangeU8(1, 2))),
    ("first of repeated keys wins", Map(I32, TEXT), u64(2) + i32(1) + text(b"a") + i32(1) + text(b"b"), {1: "a"}),
    ("taint progress", TaintProgress.kind, bytes.fromhex("02 2A00000000000000"), TaintProgress(2, 42)),
    (
        "taint warnings",
        TaintWarningState.kind,
        u64(1) + u64(9) + u64(2) + bytes.fromhex("0280FFFF"),
        TaintWarningState(RangeU64(1, 9), [0x8002, 0xFFFF]),
    ),
]


@pytest.mark.parametrize("kind, payload, value", [case[1:] for case in READS], ids=[case[0] for case in READS])
def test_reader_takes_bytes_as_the_client_writes_them(kind, payload, value):
    assert decode([kind], payload) == [value]


MALFORMED = [
    ("integer cut short", [U64], b"\x01\x02\x03\x04\x05"),
    ("text longer than the payload", [TEXT], u64(4) + b"abc"),
    ("count that cannot fit", [Vector(U64)], u64(1 << 60) + u64(1)),
    ("bytes left over", [U64], u64(1) + b"\x00"),
    ("missing argument", [U64, BOOL], u64(1)),
]


@pytest.mark.parametrize("kinds, payload", [case[1:] for case in MALFORMED], ids=[case[0] for case in MALFORMED])
def test_malformed_payload_is_refused(kinds, payload):
    with pytest.raises(CodecError):
        decode(kinds, payload)


@pytest.mark.parametrize(
    "number, args, payload",
    [
        (50857, [], b""),
        (13969, [5], bytes.fromhex("0500000000000000")),
        (1589, [7, True, 30], bytes.fromhex("0700000000000000 01 1E00000000000000")),
        (56863, ["r", 2, -1], text(b"r") + u64(2) + i32(-1)),
    ],
)
def test_service_arguments_travel_in_table_order(number, args, payload):
    assert encode(list(services.SERVICES[number].args), args) == payload


def test_table_holds_every_classic_service():
    assert len(services.SERVICES) == 47
    without_result = {n for n, s in services.SERVICES.items() if s.result is None}
    assert without_result == {37554, 39413, 52273}
