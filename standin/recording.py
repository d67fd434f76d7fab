"""The synthetic recording that the stand-in serves, as facts that tests can import.

Everything follows from the constants and formulas below, so a test can predict any
answer without asking the server. The recording is one run, "Execution run", of
`TRANSITION_COUNT` transitions. A context id names the machine state before that
transition (0 to `TRANSITION_COUNT`); transition t is instruction `t % SEQUENCE_LENGTH` of
sequence `t // SEQUENCE_LENGTH`.

The guest: two processes, "demo" and "worker", take turns every `PROCESS_PERIOD`
transitions, both running the code of /usr/bin/demo: `BLOCK_COUNT` blocks of four
4-byte instructions that sequence s runs block `s % BLOCK_COUNT`. Every transition makes
one 8-byte memory access to a slot of the data page: even transitions write, odd ones read.
A few strings sit further in that page. Memory that nothing wrote holds `initial_byte`.
"""

from standin.wire_types import (
    MAIN_RUN, AccessType, Binary, ExecutionPoint, Log, LogLevel, MappedBinary, MappedMemoryArea, MemoryAccess,
    PhysicalAddress, PhysicalMemoryRegion, Process, RegisterCategory, String, Symbol, SymbolicType,
    VirtualAddress)

RUN_NAME = MAIN_RUN
TRANSITION_COUNT = 3000
SEQUENCE_LENGTH = 4
SEQUENCE_COUNT = TRANSITION_COUNT // SEQUENCE_LENGTH
TSC_BASE = 1_000_000
TSC_STEP = 10
PAGE_SIZE = 0x1000

# Code: block k is at CODE_BASE + BLOCK_SIZE * k.
CODE_BASE = 0x401000
BLOCK_COUNT = 16
INSTRUCTION_SIZE = 4
BLOCK_SIZE = SEQUENCE_LENGTH * INSTRUCTION_SIZE

# Data: transition t accesses slot (t // 2) % DATA_SLOTS, 8 bytes at DATA_BASE + 8 * slot.
DATA_BASE = 0x600000
DATA_SLOTS = 64
ACCESS_SIZE = 8
STACK_TOP = 0x80000000

# Virtual to physical: (virtual start, size, physical start), the same in both processes.
MAPPINGS = (
    (0x400000, 0x2000, 0x100000),                   # /usr/bin/demo
    (DATA_BASE, 0x1000, 0x200000),                  # data page
    (STACK_TOP - 0x1000, 0x1000, 0x300000),         # stack
    (0x7F0000000000, 0x10000, 0x400000),            # /usr/lib/libc.so.6
    (0xFFFFFFFF81000000, 0x100000, 0x1000000),      # /boot/vmlinux
)
PHYSICAL_MEMORY = (PhysicalMemoryRegion(0x0, 0x9F000), PhysicalMemoryRegion(0x100000, 0x1F00000))

DEMO = MappedBinary("/usr/bin/demo", 0x400000, [MappedMemoryArea(0x400000, 0x2000)])
LIBC = MappedBinary("/usr/lib/libc.so.6", 0x7F0000000000, [MappedMemoryArea(0x7F0000000000, 0x10000)])
KERNEL = MappedBinary("/boot/vmlinux", 0xFFFFFFFF81000000, [MappedMemoryArea(0xFFFFFFFF81000000, 0x100000)])
PROCESS_MAPPING = (DEMO, LIBC)
KERNEL_MAPPING = (KERNEL,)
BINARIES = (DEMO, LIBC, KERNEL)

# Symbols by binary path, in ascending rva. The four demo functions cover four blocks each.
SYMBOLS = {
    DEMO.binary_id: (
        Symbol(True, "main", 0x1000, "main", "int main(int argc, char** argv)"),
        Symbol(True, "parse_input", 0x1040, "parse_input", "int parse_input(const char* text)"),
        Symbol(True, "checksum", 0x1080, "checksum", "unsigned long checksum(const void* data, unsigned long size)"),
        Symbol(True, "report", 0x10C0, "report", "void report(int status)"),
    ),
    LIBC.binary_id: (
        Symbol(True, "memcpy", 0x100, "memcpy", "void* memcpy(void* dst, const void* src, unsigned long n)"),
        Symbol(True, "strlen", 0x200, "strlen", "unsigned long strlen(const char* s)"),
    ),
    KERNEL.binary_id: (
        Symbol(True, "do_syscall_64", 0x1000, "do_syscall_64", "void do_syscall_64(struct pt_regs* regs)"),
    ),
}

PROCESS_PERIOD = 1000
PROCESSES = (
    Process(True, 0x1000, 1, 42, "demo"),
    Process(True, 0x2000, 42, 43, "worker"),
)
STACK_SWITCH_PERIOD = 500

# The instructions of every block: mnemonic, operands, registers read, registers written.
# Indexes 0 and 2 write the memory slot, 1 and 3 read it.
INSTRUCTIONS = (
    ("mov", ("qword ptr [rbx]", "rax"), ("rax", "rbx"), ()),
    ("mov", ("rcx", "qword ptr [rbx]"), ("rbx",), ("rcx",)),
    ("mov", ("qword ptr [rbx]", "rdx"), ("rdx", "rbx"), ()),
    ("cmp", ("rcx", "qword ptr [rbx]"), ("rcx", "rbx"), ("rflags",)),
)

# Registers of a context: name, identifier, size in bytes, running-context category and
# symbolic kind. The identifiers are the register model's.
REGISTERS = (
    ("rax", 0, 8, RegisterCategory.general_purpose, SymbolicType.register_all_purpose),
    ("rbx", 1, 8, RegisterCategory.general_purpose, SymbolicType.register_all_purpose),
    ("rcx", 2, 8, RegisterCategory.general_purpose, SymbolicType.register_all_purpose),
    ("rdx", 3, 8, RegisterCategory.general_purpose, SymbolicType.register_all_purpose),
    ("rsi", 4, 8, RegisterCategory.general_purpose, SymbolicType.register_index),
    ("rdi", 5, 8, RegisterCategory.general_purpose, SymbolicType.register_index),
    ("rbp", 6, 8, RegisterCategory.general_purpose, SymbolicType.register_stack),
    ("rsp", 7, 8, RegisterCategory.general_purpose, SymbolicType.register_stack),
    ("rip", 8, 8, RegisterCategory.pc, SymbolicType.register_internal),
    ("cs", 27, 2, RegisterCategory.segment_register, SymbolicType.register_segment),
    ("ds", 28, 2, RegisterCategory.segment_register, SymbolicType.register_segment),
    ("es", 29, 2, RegisterCategory.segment_register, SymbolicType.register_segment),
    ("ss", 30, 2, RegisterCategory.segment_register, SymbolicType.register_segment),
    ("fs", 31, 2, RegisterCategory.segment_register, SymbolicType.register_segment),
    ("gs", 32, 2, RegisterCategory.segment_register, SymbolicType.register_segment),
    ("cr3", 44, 8, RegisterCategory.control_register, SymbolicType.register_internal),
    ("rflags", 85, 8, RegisterCategory.condensed_flags, SymbolicType.register_flag),
)
REGISTER_IDS = {name: reg_id for name, reg_id, *_ in REGISTERS}
# One x87 and one vector register, both zero throughout.
FLOAT_REGISTERS = (("st0", 174),)
VECTOR_REGISTERS = (("xmm0", 260, 16), ("zmm0", 196, 64))


def _string(string_id, text, offset, accesses, utf16=False):
    data = text.encode("utf-16-le") if utf16 else text.encode()
    return {
        "value": String(string_id, data, accesses[0][0], accesses[-1][0], VirtualAddress(offset=DATA_BASE + offset),
                        len(data), utf16),
        "accesses": accesses,  # (transition, is write)
    }


# Strings in the data page, past the slots; they are in memory from the start.
STRINGS = (
    _string(1, "Hello, world", 0x800, ((12, True), (640, False), (1800, False))),
    _string(2, "/etc/demo.conf", 0x820, ((30, True), (31, False))),
    _string(3, "password=hunter2", 0x840, ((500, True), (2500, False))),
    _string(4, "C:\\Users\\demo", 0x860, ((1200, True), (1300, False)), utf16=True),
    _string(5, "checksum mismatch", 0x8A0, ((2200, True),)),
    _string(6, "HELLO AGAIN", 0x8C0, ((2990, True), (2999, False))),
)

LOGS = (
    Log("Analysis started", LogLevel.success, ExecutionPoint()),
    Log("Recording holds 3000 transitions", LogLevel.general, ExecutionPoint(RUN_NAME, 0, 0)),
    Log("Unknown device access", LogLevel.warning, ExecutionPoint(RUN_NAME, 308, 2)),
)

INITIAL_STATIC_ANNOTATIONS = {
    CODE_BASE: ["entry point"],
    CODE_BASE + 3 * BLOCK_SIZE: ["checksum loop", "hot"],
}
# Sequences flagged as buggy.
BUG_PERIOD = 100

DEVICE_PACKETS = {"e1000": 12, "usb-ohci": 3}
INITIAL_SERVICE_TIMEOUT = 60
PROJECT = "standin"
TRACE_PATH = "/standin/recordings/demo"
VERSION = "standin 1.0"
FRAMEBUFFER = dict(width=800, height=600, bpp=4, line_size=3200, total_size=1_920_000,
                   address=PhysicalAddress(True, 0x1E00000))
# Warning codes of every taint: forward read misalignment, a lifting error, backward FPU access.
TAINT_WARNINGS = (0x8001, 7, 0xA000)


# Positions and time.

def point(transition):
    return ExecutionPoint(RUN_NAME, transition // SEQUENCE_LENGTH, transition % SEQUENCE_LENGTH)


def transition_of(p):
    """The transition of a point, or None when the point is not in the recording (the
    point just past the last transition is)."""
    if p.run_name != RUN_NAME or not 0 <= p.instruction_index < SEQUENCE_LENGTH:
        return None
    t = p.sequence_identifier * SEQUENCE_LENGTH + p.instruction_index
    return t if t <= TRANSITION_COUNT else None


def tsc(transition):
    return TSC_BASE + TSC_STEP * transition


def process_at(context):
    return PROCESSES[(context // PROCESS_PERIOD) % len(PROCESSES)]


def previous_stack_switch(context):
    last = (context - 1) // STACK_SWITCH_PERIOD * STACK_SWITCH_PERIOD
    return last if context > 0 and last > 0 else None


def next_stack_switch(context):
    following = (context // STACK_SWITCH_PERIOD + 1) * STACK_SWITCH_PERIOD
    return following if following < TRANSITION_COUNT else None


# Code.

def block_address(sequence):
    return CODE_BASE + BLOCK_SIZE * (sequence % BLOCK_COUNT)


def pc(context):
    return block_address(context // SEQUENCE_LENGTH) + INSTRUCTION_SIZE * (context % SEQUENCE_LENGTH)


def has_bug(sequence):
    return sequence % BUG_PERIOD == BUG_PERIOD - 1


# Memory.

def data_slot_address(transition):
    return DATA_BASE + ACCESS_SIZE * ((transition // 2) % DATA_SLOTS)


def written_value(transition):
    """What an even transition writes: rax at index 0, rdx at index 2."""
    return register_value("rax" if transition % SEQUENCE_LENGTH == 0 else "rdx", transition)


def translate(virtual):
    """The physical address of a virtual one, or None when it is not mapped."""
    for start, size, physical in MAPPINGS:
        if start <= virtual < start + size:
            return physical + virtual - start
    return None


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
    return rows[physical - first_row:physical - first_row + size]


_XOR_ROWS = [bytes(i ^ c for i in range(256)) for c in range(256)]


def read_physical(physical, size, context):
    """The bytes of physical memory at a context (memory outside the recorded physical
    memory reads as its initial bytes too; callers check the bounds)."""
    data = initial_bytes(physical, size)
    data_physical = translate(DATA_BASE)
    for s in STRINGS:
        _overlay(data, physical, translate(s["value"].address.offset), s["value"].data)
    for slot in range(DATA_SLOTS):
        writer = last_write_to_slot(slot, context)
        if writer is not None:
            _overlay(data, physical, data_physical + ACCESS_SIZE * slot,
                     written_value(writer).to_bytes(ACCESS_SIZE, "little"))
    return bytes(data)


def _overlay(data, start, at, content):
    lo, hi = max(start, at), min(start + len(data), at + len(content))
    if lo < hi:
        data[lo - start:hi - start] = content[lo - at:hi - at]


def read_virtual(virtual, size, context):
    """The bytes at a virtual address, or None when part of the range is not mapped."""
    out = bytearray()
    address = virtual
    while len(out) < size:
        physical = translate(address)
        if physical is None:
            return None
        chunk = min(size - len(out), PAGE_SIZE - address % PAGE_SIZE)
        out += read_physical(physical, chunk, context)
        address += chunk
    return bytes(out)


def memory_access(transition):
    """The one memory access of a transition."""
    address = data_slot_address(transition)
    writes = transition % 2 == 0
    content = written_value(transition) if writes else slot_value((transition // 2) % DATA_SLOTS, transition)
    return MemoryAccess(
        run_id=0, timestamp=transition, instruction_index=transition % SEQUENCE_LENGTH,
        logical=VirtualAddress(offset=address), physical=PhysicalAddress(True, translate(address)),
        size=ACCESS_SIZE, type=AccessType.write if writes else AccessType.read, content=content, tsc=tsc(transition))


# Registers.

def register_value(name, context):
    """The value of a register in the state before transition `context`."""
    values = {
        "rax": context,
        "rbx": data_slot_address(context),
        "rcx": 2 * context,
        "rdx": 0xDEAD0000 + context,
        "rsi": 0,
        "rdi": STRINGS[0]["value"].address.offset,
        "rbp": STACK_TOP - 0x10,
        "rsp": STACK_TOP - 0x100 - 8 * (context % 16),
        "rip": pc(context),
        "cs": 0x33,
        "ds": 0,
        "es": 0,
        "ss": 0x2B,
        "fs": 0,
        "gs": 0,
        "cr3": process_at(context).asid,
        "rflags": 0x202 | (0x40 if context % 2 else 0),
    }
    return values[name]


# Operating-system view.

def binaries_at(context):
    return PROCESS_MAPPING + KERNEL_MAPPING


def binary_containing(address, context):
    for b in binaries_at(context):
        if any(a.begin <= address < a.begin + a.size for a in b.memory_areas):
            return b
    return None


def symbol_at(binary, rva):
    """The symbol of the binary with the greatest rva not above `rva`, or None."""
    found = None
    for s in SYMBOLS[binary.binary_id]:
        if s.rva <= rva:
            found = s
    return found


def binary_by_path(path):
    for b in BINARIES:
        if b.binary_id == path:
            return Binary(path)
    return None
