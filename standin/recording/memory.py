"""Memory at any context: what nothing wrote holds `initial_byte`; the data slots hold what
their last writer wrote; the strings sit in the data page from the start."""

from standin.recording.layout import (
    ACCESS_SIZE,
    DATA_BASE,
    DATA_SLOTS,
    PAGE_SIZE,
    PHYSICAL_MEMORY,
    SEQUENCE_LENGTH,
    data_slot_address,
    translate,
    tsc,
)
from standin.recording.registers import register_value
from standin.recording.strings import STRINGS
from standin.wire_types import AccessType, MemoryAccess, PhysicalAddress, VirtualAddress


def written_value(transition):
    """What an even transition writes: rax at index 0, rdx at index 2."""
    return register_value("rax" if transition % SEQUENCE_LENGTH == 0 else "rdx", transition)


def initial_byte(physical):
    return (physical ^ (physical >> 8) ^ (physical >> 16) ^ 0x5A) & 0xFF


def in_physical_memory(physical, size):
    return any(r.begin <= physical and physical + size <= r.begin + r.size for r in PHYSICAL_MEMORY)


def last_write_to_slot(slot, context):
    """The last transition before `context` that wrote the given data slot, or None."""
    if context <= 0:
        return None
    last_pair = (context - 1) // 2  # transitions 2j write slot j % DATA_SLOTS
    if last_pair < slot:
        return None
    return 2 * (last_pair - (last_pair - slot) % DATA_SLOTS)


def slot_value(slot, context):
    """The 8-byte value of a data slot at a context."""
    writer = last_write_to_slot(slot, context)
    if writer is not None:
        return written_value(writer)
    return int.from_bytes(initial_bytes(translate(DATA_BASE + ACCESS_SIZE * slot), ACCESS_SIZE), "little")


def initial_bytes(physical, size):
    """What physical memory holds before anything writes it: `initial_byte` of each address,
    built 256 bytes at a time."""
    first_row = physical & ~0xFF
    rows = bytearray()
    for row in range(first_row, physical + size, 256):
        rows += _XOR_ROWS[((row >> 8) ^ (row >> 16) ^ 0x5A) & 0xFF]
    return rows[physical - first_row : physical - first_row + size]


_XOR_ROWS = [bytes(i ^ c for i in range(256)) for c in range(256)]


def read_physical(physical, size, context, written=None):
    """The bytes of physical memory at a context, with what was written at that context
    (`written`: physical address -> byte) laid over them (memory outside the recorded
    physical memory reads as its initial bytes too; callers check the bounds)."""
    data = initial_bytes(physical, size)
    data_physical = translate(DATA_BASE)
    for s in STRINGS:
        _overlay(data, physical, translate(s["value"].address.offset), s["value"].data)
    for slot in range(DATA_SLOTS):
        writer = last_write_to_slot(slot, context)
        if writer is not None:
            _overlay(
                data,
                physical,
                data_physical + ACCESS_SIZE * slot,
                written_value(writer).to_bytes(ACCESS_SIZE, "little"),
            )
    for at, byte in (written or {}).items():
        if physical <= at < physical + size:
            data[at - physical] = byte
    return bytes(data)


def _overlay(data, start, at, content):
    lo, hi = max(start, at), min(start + len(data), at + len(content))
    if lo < hi:
        data[lo - start : hi - start] = content[lo - at : hi - at]


def read_virtual(virtual, size, context, written=None):
    """The bytes at a virtual address, or None when part of the range is not mapped."""
    data = read_virtual_mapped(virtual, size, context, written)
    return data if len(data) == size else None


def memory_access(transition):
    """The one memory access of a transition."""
    address = data_slot_address(transition)
    writes = transition % 2 == 0
    content = written_value(transition) if writes else slot_value((transition // 2) % DATA_SLOTS, transition)
    return MemoryAccess(
        run_id=0,
        timestamp=transition,
        instruction_index=transition % SEQUENCE_LENGTH,
        logical=VirtualAddress(offset=address),
        physical=PhysicalAddress(True, translate(address)),
        size=ACCESS_SIZE,
        type=AccessType.write if writes else AccessType.read,
        content=content,
        tsc=tsc(transition),
    )


def read_virtual_mapped(virtual, size, context, written=None):
    """The bytes at a virtual address up to the first unmapped one, with what was written at
    this context laid over them."""
    out = bytearray()
    address = virtual
    while len(out) < size:
        physical = translate(address)
        if physical is None:
            break
        chunk = min(size - len(out), PAGE_SIZE - address % PAGE_SIZE)
        out += read_physical(physical, chunk, context, written)
        address += chunk
    return bytes(out)
