"""Replay methods against the stand-in: the machine state at a context, memory reads and writes."""

import pytest

import tormo_api as t
from classic_calls import calls, classic_call
from standin import recording as rec
from standin.wire_types import PhysicalAddress as WirePhysicalAddress
from standin.wire_types import VirtualAddress as WireVirtualAddress

DATA = rec.DATA_BASE
DATA_PHYSICAL = rec.translate(DATA)
HELLO = DATA + 0x800  # "Hello, world"


def as_bytes(byte_list):
    return bytes(byte_list.to_bytearray)


def registers_by_name(context):
    return {entry.key().name: int.from_bytes(as_bytes(entry.data()), "little") for entry in context.registers}


CLASSIC = {
    "physical memory map": (
        lambda c: c.replay_available_physical_memory(),
        classic_call(11868),
        lambda regions: [(r.begin, r.size) for r in regions] == [(r.begin, r.size) for r in rec.PHYSICAL_MEMORY],
    ),
    "cpu context": (
        lambda c: c.replay_read_cpu_context(ctx_id=1001),
        classic_call(55442, 1001),
        lambda context: (
            context.asid == rec.process_at(1001).asid
            and all(registers_by_name(context)[name] == rec.register_value(name, 1001) for name, *_ in rec.REGISTERS)
        ),
    ),
    "virtual buffer": (
        lambda c: c.replay_read_virtual_buffer(ctx_id=5, addr=t.VirtualAddress(HELLO), size=12),
        classic_call(19402, 5, WireVirtualAddress(offset=HELLO), 12),
        lambda data: as_bytes(data) == b"Hello, world",
    ),
    "physical buffer": (
        lambda c: c.replay_read_physical_buffer(ctx_id=4, addr=t.PhysicalAddress(DATA_PHYSICAL), size=8),
        classic_call(48716, 4, WirePhysicalAddress(True, DATA_PHYSICAL), 8),
        lambda data: as_bytes(data) == rec.read_physical(DATA_PHYSICAL, 8, 4),
    ),
    "empty read": (
        lambda c: c.replay_read_physical_buffer(4, t.PhysicalAddress(DATA_PHYSICAL), 0),
        classic_call(48716, 4, WirePhysicalAddress(True, DATA_PHYSICAL), 0),
        lambda data: len(data) == 0,
    ),
}


@pytest.mark.parametrize("call, sent, check", CLASSIC.values(), ids=CLASSIC.keys())
def test_classic_replay_methods_send_their_arguments_in_order(standin, connection, call, sent, check):
    result = call(connection)
    assert calls(standin) == [sent]
    if check is not None:
        assert check(result)


def byte_list(data):
    listed = t.vector_of_unsigned_char()
    listed.extend(list(data))
    return listed


FS = rec.SEGMENT_BASES["fs"]
END_OF_DATA = DATA + 0x1000  # the data mapping is one page

PARTIAL_READS = {
    "mapped": (t.VirtualAddress(HELLO), 12, b"Hello, world"),
    "across the end of a mapping": (t.VirtualAddress(END_OF_DATA - 4), 16, rec.read_virtual(END_OF_DATA - 4, 4, 5)),
    "unmapped": (t.VirtualAddress(0x10), 8, b""),
    "through a segment": (t.VirtualAddress(t.SegmentRegister.fs, 0x100), 4, rec.read_virtual(FS + 0x100, 4, 5)),
}


@pytest.mark.parametrize("address, size, expected", PARTIAL_READS.values(), ids=PARTIAL_READS.keys())
def test_a_partial_read_gives_the_mapped_bytes_from_the_start(connection, address, size, expected):
    assert as_bytes(connection.replay_read_partial_virtual_buffer(ctx_id=5, addr=address, size=size)) == expected


def test_writes_land_where_a_read_of_the_same_address_looks(connection):
    data = byte_list(b"\x01\x02\x03\x04")
    # Through fs, not at the linear address 0x100, which nothing maps.
    assert connection.replay_write_virtual_buffer(
        ctx_id=7, addr=t.VirtualAddress(t.SegmentRegister.fs, 0x100), buffer=data
    )
    assert as_bytes(connection.replay_read_partial_virtual_buffer(7, t.VirtualAddress(FS + 0x100), 4)) == bytes(data)
    assert connection.replay_write_physical_buffer(ctx_id=7, addr=t.PhysicalAddress(DATA_PHYSICAL), buffer=data)
    assert as_bytes(connection.replay_read_partial_virtual_buffer(7, t.VirtualAddress(DATA), 4)) == bytes(data)


def test_a_write_the_server_does_not_do_returns_false(connection):
    data = byte_list(b"\xff")
    assert connection.replay_write_virtual_buffer(7, t.VirtualAddress(0x10), data) is False
    assert connection.replay_write_physical_buffer(7, t.PhysicalAddress(0x9F000), data) is False


def test_a_physical_write_at_an_invalid_address_is_refused_before_anything_is_sent(standin, connection):
    address = t.PhysicalAddress(DATA_PHYSICAL)
    address.valid = False
    with pytest.raises(RuntimeError) as failure:
        connection.replay_write_physical_buffer(7, address, byte_list(b"\x01"))
    assert str(failure.value) == "Cannot write at an invalid physical address"
    assert calls(standin) == []


def test_server_failures_reach_python_and_the_connection_goes_on(standin, connection):
    huge = 1 << 40
    with pytest.raises(RuntimeError) as failure:
        connection.replay_read_virtual_buffer(0, t.VirtualAddress(DATA), huge)
    assert str(failure.value) == f"Read of {huge} bytes is too large"
    # One request, with the size as asked.
    assert calls(standin) == [classic_call(19402, 0, WireVirtualAddress(offset=DATA), huge)]

    with pytest.raises(RuntimeError) as failure:
        connection.replay_read_cpu_context(rec.TRANSITION_COUNT + 1)
    assert str(failure.value) == f"Invalid context id {rec.TRANSITION_COUNT + 1}"

    assert standin.command(cmd="rule", action="fail", method="Context.readVirtual", message="no memory")["ok"]
    with pytest.raises(RuntimeError, match="no memory"):
        connection.replay_read_partial_virtual_buffer(5, t.VirtualAddress(HELLO), 12)

    assert as_bytes(connection.replay_read_virtual_buffer(5, t.VirtualAddress(HELLO), 12)) == b"Hello, world"


# Each read of 3 bytes of memory at a context, classic or typed. The state at the point of a
# transition is the context before it.
def point_of(context):
    return t.execution_point(context // rec.SEQUENCE_LENGTH, context % rec.SEQUENCE_LENGTH)


def running_context_bytes(c, context, address):
    pages = t.vector_of_logical_address_range()
    pages.append(t.logical_address_range(t.VirtualAddress(address), t.VirtualAddress(address + 3)))
    running = c.run_get_running_context(point_of(context), pages)
    return bytes(running.read_byte(t.VirtualAddress(address + i)) for i in range(3))


READS_OF_A_CONTEXT = {
    "classic virtual": lambda c, ctx, a: as_bytes(c.replay_read_virtual_buffer(ctx, t.VirtualAddress(a), 3)),
    "classic physical": lambda c, ctx, a: as_bytes(
        c.replay_read_physical_buffer(ctx, t.PhysicalAddress(rec.translate(a)), 3)
    ),
    "typed virtual": lambda c, ctx, a: as_bytes(c.replay_read_partial_virtual_buffer(ctx, t.VirtualAddress(a), 3)),
    "running context": running_context_bytes,
    # The memory operand of transitions 100 and 101 (the first, the second operand) is the slot
    # of both.
    "memory operand": lambda c, ctx, a: int(c.run_search_operand(point_of(ctx), ctx % 2).content, 16).to_bytes(
        8, "little"
    )[:3],
}
WRITES = {
    "virtual": lambda c, ctx, a, data: c.replay_write_virtual_buffer(ctx, t.VirtualAddress(a), data),
    "physical": lambda c, ctx, a, data: c.replay_write_physical_buffer(ctx, t.PhysicalAddress(rec.translate(a)), data),
}
SLOT = rec.data_slot_address(100)  # written by transitions: the recording has its own bytes there


@pytest.mark.parametrize("write", WRITES.values(), ids=WRITES.keys())
@pytest.mark.parametrize("read", READS_OF_A_CONTEXT.values(), ids=READS_OF_A_CONTEXT.keys())
def test_every_read_of_a_context_sees_the_writes_to_that_context(connection, read, write):
    recorded = rec.read_virtual(SLOT, 3, 100)
    assert read(connection, 100, SLOT) == recorded != b"\x01\x02\x03"
    assert write(connection, 100, SLOT, byte_list(b"\x01\x02\x03"))
    assert read(connection, 100, SLOT) == b"\x01\x02\x03"
    # Only that context.
    assert read(connection, 101, SLOT) == rec.read_virtual(SLOT, 3, 101)
