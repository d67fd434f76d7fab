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


# Transitions as the Trace interface tells them.

MODE_X86_64 = 0
# Transitions reported as interruptions: description, and whether the instruction that was
# interrupted is related (a fault) or not (an external interrupt).
INTERRUPTS = {
    999: ("page fault at 0x7fffe000", True),
    1999: ("timer interrupt", False),
}


def instruction_bytes(transition):
    return bytes(initial_bytes(translate(pc(transition)), INSTRUCTION_SIZE))


def instruction_text(transition):
    mnemonic, operands, _, _ = INSTRUCTIONS[transition % SEQUENCE_LENGTH]
    return f"{mnemonic} {', '.join(operands)}"


def transition_data(transition):
    """What a transition executed: pc, mode, and either `instruction` (bytes, text) or
    `interrupt` (description, related instruction or None)."""
    instruction = (instruction_bytes(transition), instruction_text(transition))
    data = {"pc": pc(transition), "mode": MODE_X86_64}
    if transition in INTERRUPTS:
        description, related = INTERRUPTS[transition]
        data["interrupt"] = (description, instruction if related else None)
    else:
        data["instruction"] = instruction
    return data


# Segments of logical addresses: every segment starts at 0 but fs and gs.
SEGMENT_BASES = {"fs": 0x7F0000000000, "gs": 0xFFFFFFFF81000000}


def segment_base(segment):
    """The base of a segment register by name, or of a selector index (always 0)."""
    return SEGMENT_BASES.get(segment, 0)


def read_virtual_mapped(virtual, size, context, written=None):
    """The bytes at a virtual address up to the first unmapped one, with what was written at
    this context (`written`: physical address -> byte) laid over them."""
    out = bytearray()
    address = virtual
    while len(out) < size:
        physical = translate(address)
        if physical is None:
            break
        chunk = min(size - len(out), PAGE_SIZE - address % PAGE_SIZE)
        out += read_physical_written(physical, chunk, context, written)
        address += chunk
    return bytes(out)


def read_physical_written(physical, size, context, written=None):
    data = bytearray(read_physical(physical, size, context))
    for at, byte in (written or {}).items():
        if physical <= at < physical + size:
            data[at - physical] = byte
    return bytes(data)


# The memory history: per transition, the fetch of its instruction, then its data access;
# every DEVICE_PERIOD transitions (at DEVICE_PERIOD / 2 into the period) a device writes 8
# bytes of low memory, an access with no virtual address.

class Operation:
    unknown, read, write, execute = range(4)


class Order:
    unordered, ascending, descending = range(3)


DEVICE_PERIOD = 500
DEVICE_BASE = 0x9000


def _history():
    rows = []

    def add(transition, physical, virtual, size, operation):
        rows.append(dict(row_id=len(rows), transition=transition, physical=physical, virtual=virtual, size=size,
                         operation=operation))

    for t in range(TRANSITION_COUNT):
        add(t, translate(pc(t)), pc(t), INSTRUCTION_SIZE, Operation.execute)
        slot = data_slot_address(t)
        add(t, translate(slot), slot, ACCESS_SIZE, Operation.write if t % 2 == 0 else Operation.read)
        if t % DEVICE_PERIOD == DEVICE_PERIOD // 2:
            add(t, DEVICE_BASE + ACCESS_SIZE * (t // DEVICE_PERIOD), None, ACCESS_SIZE, Operation.write)
    return tuple(rows)


HISTORY = _history()


def memory_history(steps):
    """The accesses of a view, in its order: the whole history narrowed and ordered by each
    step in turn. Steps: ("transition", begin, end), ("physical", begin, end) (ends
    excluded), ("operation", read, write, execute), ("order", Order)."""
    rows = list(HISTORY)
    for kind, *args in steps:
        if kind == "transition":
            rows = [a for a in rows if args[0] <= a["transition"] < args[1]]
        elif kind == "physical":
            rows = [a for a in rows if args[0] <= a["physical"] < args[1]]
        elif kind == "operation":
            kept = {Operation.read: args[0], Operation.write: args[1], Operation.execute: args[2]}
            rows = [a for a in rows if kept.get(a["operation"], False)]
        elif kind == "order":
            if args[0] == Order.descending:
                rows.sort(key=lambda a: -a["transition"])
            elif args[0] == Order.ascending:
                rows.sort(key=lambda a: a["transition"])
            else:
                rows.sort(key=lambda a: a["row_id"])
        else:
            raise ValueError(f"unknown step {kind}")
    return rows


# The search of a byte pattern through the data page. A write that touches a known match
# deletes it; a match that a write leaves overlapping the written bytes is new; a read
# that touches a match reports an access, or a first access when the search did not know
# it (it was there before the searched range, or the search did not see it written). Each
# advance of a search covers SEARCH_STEP transitions.

SEARCH_STEP = 700
DATA_PHYSICAL = 0x200000


def _matches_touching(page, pattern, lo, hi):
    """Start offsets in the page of the pattern's occurrences that overlap [lo, hi)."""
    found = []
    for start in range(max(0, lo - len(pattern) + 1), min(hi, len(page) - len(pattern) + 1)):
        if page[start:start + len(pattern)] == pattern:
            found.append(start)
    return found


def search_events(pattern, begin=0, end=TRANSITION_COUNT):
    """The events of a search, in order: dicts with `kind` (new, first_access, access,
    deletion), `match_id`, `transition_id`, `virtual_address`, and `start_address` (new,
    first access) or `offset` and `size` (access)."""
    events = []
    end = min(end, TRANSITION_COUNT)
    if not pattern or begin >= end:
        return events
    page = bytearray(read_physical(DATA_PHYSICAL, PAGE_SIZE, begin))
    known = {}  # page offset -> match id
    ids = iter(range(1, 1 << 62))

    def event(kind, start, t, **more):
        events.append(dict(kind=kind, match_id=known[start], transition_id=t, virtual_address=DATA_BASE + start,
                           **more))

    for t in range(begin, end):
        at = data_slot_address(t) - DATA_BASE
        if t % 2 == 0:
            for start in _matches_touching(page, pattern, at, at + ACCESS_SIZE):
                if start in known:
                    event("deletion", start, t)
                    del known[start]
            page[at:at + ACCESS_SIZE] = written_value(t).to_bytes(ACCESS_SIZE, "little")
            for start in _matches_touching(page, pattern, at, at + ACCESS_SIZE):
                known[start] = next(ids)
                event("new", start, t, start_address=DATA_PHYSICAL + start)
        else:
            for start in _matches_touching(page, pattern, at, at + ACCESS_SIZE):
                lo, hi = max(start, at), min(start + len(pattern), at + ACCESS_SIZE)
                if start in known:
                    event("access", start, t, offset=lo - start, size=hi - lo)
                else:
                    known[start] = next(ids)
                    event("first_access", start, t, start_address=DATA_PHYSICAL + start)
    return events


# The debuggers: breakpoint ids count from 1; a live machine starts paused.

class VmStatus:
    running, breaking, pausing, unknown = range(4)


VM_INITIAL_STATUS = VmStatus.pausing


# The OS view. Every process has one thread, tid 100 pid + 1.

OS = dict(family=1, archi=0, version=None, kernel=(5, 15, 72, "5.15.72-standin"))  # linux, x64 (wire numbers)

DATA_SYMBOLS = {
    DEMO.binary_id: (
        Symbol(True, "slots", 0x200000, "slots"),
        Symbol(True, "greeting", 0x200800, "greeting"),
        Symbol(True, "config_path", 0x200820, "config_path"),
        Symbol(True, "secret", 0x200840, "secret"),
    ),
    LIBC.binary_id: (Symbol(True, "environ", 0x8000, "environ"),),
    KERNEL.binary_id: (Symbol(True, "jiffies", 0x80000, "jiffies"),),
}


def thread_at(context):
    process = process_at(context)
    return dict(tid=100 * process.pid + 1, pid=process.pid)


def symbols_page(symbols, hint=None, case_sensitive=False, resume_index=0, fetch_count=None):
    """One page of symbols (all of them, or those whose name holds `hint`)."""
    if hint is not None:
        symbols = [s for s in symbols
                   if (hint in s.name if case_sensitive else hint.lower() in s.name.lower())]
    end = None if fetch_count is None else resume_index + fetch_count
    return list(symbols)[resume_index:end]


# Types of the binaries' debug information, as nested dicts: kind (the wire number of
# TypeDescriptionKind), size, name and mangled name (bytes), fields, error. A field: type,
# name (bytes), offset, bitfield position and length, item value.

class TypeKind:
    none, error, void, u8, u16, u32, u64 = 0, 1, 2, 3, 4, 5, 6
    i8, i32, struct, enum, pointer = 8, 10, 21, 23, 25


def type_(kind, size, name, fields=(), mangled=b"", error=""):
    return dict(kind=kind, size=size, name=name, mangled=mangled, fields=list(fields), error=error)


def field_(type_description, name, offset=0, position=0, length=0, item=0):
    return dict(type=type_description, name=name, offset=offset, position=position, length=length, item=item)


INT = type_(TypeKind.i32, 4, b"int")
CHAR = type_(TypeKind.i8, 1, b"char")
UNSIGNED = type_(TypeKind.u32, 4, b"unsigned int")
POINT = type_(TypeKind.struct, 8, b"struct point", [field_(INT, b"x"), field_(INT, b"y", offset=4)], b"5point")
TYPES = {
    DEMO.binary_id: (
        INT, CHAR, POINT,
        type_(TypeKind.struct, 4, b"struct flags", [field_(UNSIGNED, b"ready", 0, 0, 1),
                                                    field_(UNSIGNED, b"mode", 0, 1, 3)]),
        type_(TypeKind.enum, 4, b"enum color", [field_(type_(TypeKind.none, 0, b""), name, item=i)
                                                for i, name in enumerate((b"RED", b"GREEN", b"BLUE"))]),
        # A field two levels down, and a mangled name with a zero byte inside.
        type_(TypeKind.struct, 24, b"struct config", [
            field_(type_(TypeKind.pointer, 8, b"char *", [field_(CHAR, b"")]), b"path"),
            field_(POINT, b"origin", offset=8),
            field_(type_(TypeKind.struct, 8, b"struct point", [field_(INT, b"x"), field_(INT, b"y", offset=4)]),
                   b"end\x00point", offset=16)], b"6config\x00v1"),
    ),
}
# Parsing the types of a binary: the kernel's take the server this long.
KERNEL_TYPES_PARSE_MS = 5000
# `struct nest<n>` resolves for any n up to this: a chain of n structs, each holding the next.
MAX_NEST = 200


def nested_type(depth):
    """struct nest<depth>: one field `inner` of struct nest<depth - 1>; nest0 holds an int."""
    description = type_(TypeKind.struct, 4, b"struct nest0", [field_(INT, b"value")])
    for level in range(1, depth + 1):
        description = type_(TypeKind.struct, 4, b"struct nest%d" % level, [field_(description, b"inner")])
    return description


def resolve_type(binary_path, name):
    """The type named `name` exactly, or an error description."""
    if name.startswith(b"struct nest") and name[11:].isdigit() and int(name[11:]) <= MAX_NEST:
        return nested_type(int(name[11:]))
    for description in TYPES.get(binary_path, ()):
        if description["name"] == name:
            return description
    return type_(TypeKind.error, 0, b"", error=f"No type named {name.decode(errors='replace')}")


def find_types(binary_path, name):
    return [t for t in TYPES.get(binary_path, ()) if name in t["name"]]


# Filters: each process spends the last KERNEL_SPAN contexts of its turns in the kernel (ring
# 0). Context TRANSITION_COUNT, the state after the last transition, is the worker's kernel
# idling for ever: filters see one range from it to the largest context id. Ranges are cut at
# every change of process or ring, so shown runs can be adjacent.

LAST_CONTEXT = (1 << 64) - 1
KERNEL_SPAN = 100


class Ring:
    all, r3, r0 = range(3)


def ownership():
    """(begin, end, process index, ring) runs of contexts, end excluded, in order."""
    runs = []
    for turn in range(TRANSITION_COUNT // PROCESS_PERIOD):
        begin, kernel = turn * PROCESS_PERIOD, (turn + 1) * PROCESS_PERIOD - KERNEL_SPAN
        process = turn % len(PROCESSES)
        runs += [(begin, kernel, process, 3), (kernel, begin + PROCESS_PERIOD, process, 0)]
    runs.append((TRANSITION_COUNT, LAST_CONTEXT, PROCESSES.index(process_at(TRANSITION_COUNT)), 0))
    return tuple(runs)


def filter_ranges(hidden_processes=(), ring=Ring.all):
    """The ranges [begin, end) that pass a filter, in order; processes by index."""
    rings = {Ring.all: (0, 3), Ring.r3: (3,), Ring.r0: (0,)}[ring]
    return [(begin, end) for begin, end, process, run_ring in ownership()
            if process not in hidden_processes and run_ring in rings]


# Stack frames. Each STACK_SWITCH_PERIOD contexts run on their own stack (ids from 1) under
# one root frame opened by the switch; every CHILD_PERIOD contexts the root calls a child,
# which calls a grandchild. A frame's id is its first context + 1; its end is the context
# after its return (excluded).

CHILD_PERIOD = 50
CHILDREN_PER_ROOT = STACK_SWITCH_PERIOD // CHILD_PERIOD
STACK_EVENT_BASE = 1_000_000


class FrameStartType:
    call, interrupt, manual, damaged, unknown = range(5)


class FrameEndType:
    explicit, manual, after_trace = range(3)


def _frame(begin, end, stack, parent, start_type, trampoline=None):
    at_end = end >= TRANSITION_COUNT
    return dict(id=begin + 1, begin=begin, end=end, stack=stack, parent=parent, start_type=start_type,
                start_transition=begin - 1 if begin > 0 else None, trampoline=trampoline,
                end_type=FrameEndType.after_trace if at_end else FrameEndType.explicit,
                end_transition=None if at_end else end - 1)


def _frames():
    frames = []
    for k in range(TRANSITION_COUNT // STACK_SWITCH_PERIOD):
        base, stack = k * STACK_SWITCH_PERIOD, k + 1
        root = _frame(base, base + STACK_SWITCH_PERIOD, stack, None, FrameStartType.manual)
        frames.append(root)
        for j in range(CHILDREN_PER_ROOT):
            at = base + CHILD_PERIOD * j
            child = _frame(at + 10, at + 40, stack, root["id"], FrameStartType.call,
                           trampoline=at + 8 if j == 3 else None)
            grandchild = _frame(at + 20, at + 30, stack, child["id"],
                                FrameStartType.interrupt if j == 7 else FrameStartType.call)
            frames += [child, grandchild]
    return {f["id"]: f for f in frames}


FRAMES = _frames()


def frame_children(frame_id):
    return [f for f in FRAMES.values() if f["parent"] == frame_id]


def frame_at(context):
    """The innermost frame that holds the context, or None."""
    found = None
    for f in FRAMES.values():
        if f["begin"] <= context < f["end"] and (found is None or f["begin"] > found["begin"]):
            found = f
    return found


def frame_ancestors(frame_id):
    ancestors = []
    parent = FRAMES[frame_id]["parent"]
    while parent is not None:
        ancestors.append(FRAMES[parent])
        parent = FRAMES[parent]["parent"]
    return ancestors


def descendant_events(frame_id):
    """The events below a frame, in order: ("frameStart" | "frameEnd", frame) and
    ("stackLeave" | "stackEnter", dict(id, stack, transition)). The fifth child of every root
    leaves its stack for one context and comes back."""
    events = []

    def below(parent_id):
        for context, kind in stack_switches_in(parent_id):
            events.append((context, 1, kind,
                           dict(id=STACK_EVENT_BASE + context, stack=FRAMES[parent_id]["stack"], transition=context)))
        for f in frame_children(parent_id):
            events.append((f["begin"], 1, "frameStart", f))
            events.append((f["end"], 0, "frameEnd", f))
            below(f["id"])

    below(frame_id)
    events.sort(key=lambda e: (e[0], e[1]))
    return [(kind, item) for _, _, kind, item in events]


def stack_switches_in(frame_id):
    """(context, "stackLeave" | "stackEnter") of a frame itself: the fifth child of every root."""
    frame = FRAMES[frame_id]
    parent = FRAMES.get(frame["parent"])
    if parent is None or parent["parent"] is not None or (frame["begin"] - parent["begin"]) // CHILD_PERIOD != 5:
        return ()
    return ((frame["begin"] + 25, "stackLeave"), (frame["begin"] + 26, "stackEnter"))


def _is_call_target(frame):
    return frame["parent"] is not None


def step(kind, transition):
    """Where a trace-debugger step from `transition` leads, or None out of the trace."""
    if transition >= TRANSITION_COUNT or (kind.startswith("reverse") and transition == 0):
        return None
    if kind == "out":
        target = frame_at(transition)["end"]
    elif kind == "over":
        called = [f for f in FRAMES.values() if _is_call_target(f) and f["begin"] == transition + 1]
        target = called[0]["end"] if called else transition + 1
    elif kind == "reverse_out":
        target = frame_at(transition)["begin"] - 1
    else:
        returned = [f for f in FRAMES.values() if _is_call_target(f) and f["end"] == transition]
        target = returned[0]["begin"] - 1 if returned else transition - 1
    return target if 0 <= target < TRANSITION_COUNT else None


# Prototypes: the types the parser knows, with their canonical form and size; a translation
# unit may add typedefs.

PROTOTYPE_TYPES = {
    "void": ("void", 0), "char": ("char", 1), "short": ("short", 2), "int": ("int", 4), "long": ("long", 8),
    "unsigned char": ("unsigned char", 1), "unsigned int": ("unsigned int", 4),
    "unsigned long": ("unsigned long", 8), "size_t": ("unsigned long", 8), "uint32_t": ("unsigned int", 4),
    "uint64_t": ("unsigned long", 8),
}
POINTER_SIZE = 8
