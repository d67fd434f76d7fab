"""The classic services: their numbers, argument and result types, and how the stand-in
answers each from the recording.

`answer` is the whole path of one `NetworkService.call`: decode the arguments, run the
handler, encode the result. A handler raises `ServiceFailure` for a request that the
recording cannot answer; the server sends its message back the way the real server
reports a failure.
"""

import re
from dataclasses import dataclass, field, replace

from standin import recording as rec
from standin.codec import BOOL, BYTES, I32, I64, TEXT, U64, CodecError, Optional, Vector, decode, encode
from standin.wire_types import (
    Binary,
    BinaryLocation,
    Context,
    CriterionAccuracy,
    CriterionEffect,
    CriterionType,
    DereferencedStringAccesses,
    ExecutionPoint,
    ExecutionRange,
    FloatRegister,
    Framebuffer,
    Instruction,
    Log,
    LogicalAddressRange,
    MappedBinary,
    MemoryAccess,
    MemoryAccessPage,
    MemoryHistoryQuery,
    MemoryHistoryResumeKey,
    MemoryPageChunk,
    MiniSequence,
    NumericRegister,
    PhysicalAddress,
    PhysicalMemoryRegion,
    Process,
    QueryDirection,
    RangePhysicalAddress,
    RangeU64,
    RunningContext,
    RunningContextRange,
    SearchItem,
    SearchRequest,
    SearchResult,
    SequenceInRun,
    SequenceInstructions,
    ServerMode,
    ServerSummary,
    StringPage,
    StringsContainQuery,
    StringsRangeQuery,
    StringsResumeKey,
    Symbol,
    SymbolContext,
    Symbolic,
    SymbolicType,
    SymbolLocation,
    TaintBuilder,
    TaintChange,
    TaintDiff,
    TaintDiffValue,
    TaintMap,
    TaintProgress,
    TaintQuery,
    TaintResultOrder,
    TaintState,
    TaintStatus,
    TaintWarningState,
    VectorRegister,
    VirtualAddress,
)

# Bounds on what one answer may cost the stand-in.
MAX_READ_SIZE = 1 << 20
MAX_PAGES = 256
MAX_RESULTS = 10_000


class ServiceFailure(Exception):
    """A failure that the server reports to the client with this message."""


@dataclass(frozen=True)
class Service:
    number: int
    name: str  # the connection-class method that sends it
    args: tuple  # codec kinds, in the order they travel
    result: object  # codec kind, or None for a service without result
    handler: object = field(compare=False)


SERVICES = {}


def service(number, name, args, result):
    def register(handler):
        assert number not in SERVICES, number
        SERVICES[number] = Service(number, name, tuple(args), result, handler)
        return handler

    return register


@dataclass
class ServerState:
    """What the classic services can change, for the life of the server process."""

    trace_server: bool = True
    static_annotations: dict = field(
        default_factory=lambda: {k: list(v) for k, v in rec.INITIAL_STATIC_ANNOTATIONS.items()}
    )
    dynamic_annotations: dict = field(default_factory=dict)  # sequence index -> trace infos
    service_timeout: int = rec.INITIAL_SERVICE_TIMEOUT
    taint: TaintBuilder = None
    taint_status: int = TaintStatus.not_started
    context_writes: dict = field(default_factory=dict)  # context -> {physical address: byte}
    breakpoints: dict = field(default_factory=dict)  # debugger breakpoint id -> pc, in the order added
    last_breakpoint_id: int = 0
    vm_status: int = rec.VM_INITIAL_STATUS

    def add_breakpoint(self, pc):
        """Sets a debugger breakpoint at `pc` and gives its id."""
        self.last_breakpoint_id += 1
        self.breakpoints[self.last_breakpoint_id] = pc
        return self.last_breakpoint_id


def answer(state, number, payload):
    """The result bytes of one classic call."""
    svc = SERVICES.get(number)
    if svc is None:
        raise ServiceFailure(f"Unknown service {number}")
    try:
        args = decode(svc.args, payload)
    except CodecError as e:
        raise ServiceFailure(f"Malformed arguments for service {number}: {e}") from None
    result = svc.handler(state, *args)
    return b"" if svc.result is None else encode([svc.result], [result])


# Argument checks.


def context_id(value):
    if not 0 <= value <= rec.TRANSITION_COUNT:
        raise ServiceFailure(f"Invalid context id {value}")
    return value


def transition(p):
    t = rec.transition_of(p)
    if t is None:
        raise ServiceFailure("Invalid execution point")
    return t


def run_name(name):
    if name != rec.RUN_NAME:
        raise ServiceFailure(f"Unknown run {name}")


def range_transitions(r):
    """The transitions that an execution range covers, clipped to the recording: whole
    sequences when the instruction index is negative, instructions otherwise."""
    run_name(r.run_name)
    if r.instruction_index < 0:
        first = r.sequence_identifier * rec.SEQUENCE_LENGTH
        last = (r.sequence_identifier + r.range) * rec.SEQUENCE_LENGTH
    else:
        first = r.sequence_identifier * rec.SEQUENCE_LENGTH + r.instruction_index
        last = first + r.range
    return range(min(first, rec.TRANSITION_COUNT), min(last, rec.TRANSITION_COUNT))


def range_sequences(r):
    ts = range_transitions(r)
    if not ts:
        return range(0)
    return range(ts.start // rec.SEQUENCE_LENGTH, (ts.stop - 1) // rec.SEQUENCE_LENGTH + 1)


def writes_at(state, t):
    """What the context's writes changed in memory at context t (the state at the point of
    transition t): every read of memory there lays it over the recording."""
    return state.context_writes.get(t)


def physical_of(virtual):
    physical = rec.translate(virtual.offset)
    return PhysicalAddress(True, physical) if physical is not None else PhysicalAddress()


def search_transitions(start, forward, stop=rec.TRANSITION_COUNT):
    """The transitions after `start` (excluded) in the given direction, up to `stop`."""
    if forward:
        return range(start + 1, min(stop, rec.TRANSITION_COUNT - 1) + 1)
    return range(start - 1, max(stop, 0) - 1, -1)


def bounded(values, limit=MAX_RESULTS):
    values = list(values)
    if len(values) > limit:
        raise ServiceFailure(f"Answer too large: {len(values)} results")
    return values


# Trace.


@service(50857, "run_get_transition_count", [], U64)
def transition_count(state):
    return rec.TRANSITION_COUNT


@service(7304, "run_get_execution_point_by_tsc", [U64], ExecutionPoint.kind)
def point_by_tsc(state, value):
    if value <= rec.TSC_BASE:
        return rec.point(0)
    t = -(-(value - rec.TSC_BASE) // rec.TSC_STEP)
    return rec.point(t) if t < rec.TRANSITION_COUNT else ExecutionPoint()


@service(43076, "run_get_sequence_range", [ExecutionRange.kind], Vector(SequenceInRun.kind))
def sequence_range(state, r):
    return [sequence_in_run(state, s) for s in bounded(range_sequences(r))]


def sequence_in_run(state, s):
    address = rec.block_address(s)
    return SequenceInRun(
        run_id=0,
        index=s,
        sequence=mini_sequence(state, address),
        trace_infos=dict(state.dynamic_annotations.get(s, {})),
        symbol_location=symbol_location(address),
        has_bug=rec.has_bug(s),
    )


def mini_sequence(state, address):
    return MiniSequence(VirtualAddress(offset=address), rec.BLOCK_SIZE, list(state.static_annotations.get(address, [])))


def symbol_location(address):
    binary = rec.binary_containing(address, 0)
    symbol = rec.symbol_at(binary, address - binary.base_address)
    return SymbolLocation(
        BinaryLocation(Binary(binary.binary_id), address - binary.base_address, 0), symbol or Symbol()
    )


@service(56863, "run_get_instructions_range", [TEXT, U64, I32], Vector(SequenceInstructions.kind))
def instructions_range(state, name, first, count):
    run_name(name)
    sequences = range(min(first, rec.SEQUENCE_COUNT), min(first + max(count, 0), rec.SEQUENCE_COUNT))
    return [
        SequenceInstructions(
            sequence_in_run(state, s), [instruction(s * rec.SEQUENCE_LENGTH + i) for i in range(rec.SEQUENCE_LENGTH)]
        )
        for s in bounded(sequences)
    ]


def instruction(t):
    mnemonic, operands, _, _ = rec.INSTRUCTIONS[t % rec.SEQUENCE_LENGTH]
    address = rec.pc(t)
    return Instruction(
        offset=address, mnemonic=mnemonic, operands=list(operands), raw_instruction=rec.instruction_bytes(t)
    )


@service(55484, "run_search_sequences", [ExecutionRange.kind, SearchRequest.kind], SearchResult.kind)
def search_sequences(state, r, request):
    sequences = range_sequences(r)
    content = []
    for checked, s in enumerate(sequences):
        if (
            request.max_sequences
            and checked == request.max_sequences
            or request.max_results
            and len(content) == request.max_results
        ):
            remaining = ExecutionRange(rec.RUN_NAME, s, -1, sequences.stop - s)
            return SearchResult(content, remaining)
        if sequence_matches(s, request):
            t = s * rec.SEQUENCE_LENGTH
            content.append(SearchItem(t, rec.block_address(s), rec.process_at(t).asid))
    return SearchResult(content, ExecutionRange())


def sequence_matches(s, request):
    results = [criterion_matches(s, c) for c in request.criteria]
    return all(results) if request.need_all else any(results)


def criterion_matches(s, c):
    address = rec.block_address(s)
    if c.type == CriterionType.address:
        found = c.address == address
    elif c.type in (CriterionType.symbol, CriterionType.binary):
        location = symbol_location(address)
        text = location.symbol.name if c.type == CriterionType.symbol else location.binary_location.binary.path
        found = text_matches(text, c)
    else:
        raise ServiceFailure(f"Unknown criterion type {c.type}")
    return found != (c.effect == CriterionEffect.invert_match)


def text_matches(text, c):
    flags = 0 if c.case_sensitive else re.IGNORECASE
    if c.accuracy == CriterionAccuracy.regexp:
        try:
            return re.search(c.pattern, text, flags) is not None
        except re.error as e:
            raise ServiceFailure(f"Invalid regular expression: {e}") from None
    if not c.case_sensitive:
        text, pattern = text.lower(), c.pattern.lower()
    else:
        pattern = c.pattern
    return pattern in text if c.accuracy == CriterionAccuracy.contains else pattern == text


@service(
    2784,
    "run_search_next_register_use",
    [ExecutionPoint.kind, BOOL, BOOL, BOOL, TEXT, ExecutionPoint.kind],
    ExecutionPoint.kind,
)
def next_register_use(state, start, forward, reads, writes, register, stop):
    if register not in rec.REGISTER_IDS:
        raise ServiceFailure(f"Unknown register {register}")
    first = transition(start)
    last = rec.transition_of(stop) if stop.valid() else None
    if last is None:
        last = rec.TRANSITION_COUNT if forward else 0
    for t in search_transitions(first, forward, last):
        _, _, read, written = rec.INSTRUCTIONS[t % rec.SEQUENCE_LENGTH]
        if reads and register in read or writes and register in written:
            return rec.point(t)
    return ExecutionPoint()


def next_memory_use(start, forward, reads, writes, begin, size, address_of):
    first = transition(start)
    for t in search_transitions(first, forward):
        access = rec.memory_access(t)
        wanted = writes if access.type == 1 else reads
        lo = address_of(access)
        if wanted and lo < begin + size and begin < lo + access.size:
            return rec.point(t)
    return ExecutionPoint()


@service(
    65242,
    "run_search_next_memory_use",
    [ExecutionPoint.kind, BOOL, BOOL, BOOL, VirtualAddress.kind, U64],
    ExecutionPoint.kind,
)
def next_memory_use_virtual(state, start, forward, reads, writes, address, size):
    return next_memory_use(start, forward, reads, writes, address.offset, size, lambda a: a.logical.offset)


@service(
    51322,
    "run_search_next_memory_use_physical",
    [ExecutionPoint.kind, BOOL, BOOL, BOOL, PhysicalAddress.kind, U64],
    ExecutionPoint.kind,
)
def next_memory_use_physical(state, start, forward, reads, writes, address, size):
    return next_memory_use(start, forward, reads, writes, address.offset, size, lambda a: a.physical.offset)


@service(6778, "run_search_operand", [ExecutionPoint.kind, I64], Symbolic.kind)
def operand(state, p, index):
    t = transition(p)
    if t == rec.TRANSITION_COUNT:
        raise ServiceFailure("No instruction at the end of the trace")
    _, operands, _, _ = rec.INSTRUCTIONS[t % rec.SEQUENCE_LENGTH]
    if not 0 <= index < len(operands):
        raise ServiceFailure(f"Operand index {index} out of range")
    text = operands[index]
    if text in rec.REGISTER_IDS:
        return Symbolic(
            name=text, content=f"0x{rec.register_value(text, t):x}", type=SymbolicType.register_all_purpose, size=8
        )
    address = rec.data_slot_address(t)
    value = int.from_bytes(rec.read_virtual(address, rec.ACCESS_SIZE, t, writes_at(state, t)), "little")
    return Symbolic(
        name=text,
        content=f"0x{value:x}",
        physical_address=physical_of(VirtualAddress(offset=address)),
        logical_address=VirtualAddress(offset=address),
        type=SymbolicType.memory,
        size=rec.ACCESS_SIZE,
    )


# Running contexts and registers.


def running_context(state, t, ranges):
    numeric = {}
    for name, _, size, _, kind in rec.REGISTERS:
        numeric[name] = NumericRegister(kind, rec.register_value(name, t), f"%0{2 * size}x", 0, True)
    return RunningContext(
        numeric_registers=numeric,
        float_registers={name: FloatRegister("0", "%f", True) for name, _ in rec.FLOAT_REGISTERS},
        vector_registers={
            name: VectorRegister("0x" + "00" * size, f"%0{2 * size}x", True) for name, _, size in rec.VECTOR_REGISTERS
        },
        register_ids={
            **{name: reg_id for name, reg_id, *_ in rec.REGISTERS},
            **dict(rec.FLOAT_REGISTERS),
            **{name: reg_id for name, reg_id, _ in rec.VECTOR_REGISTERS},
        },
        register_categories={name: category for name, _, _, category, _ in rec.REGISTERS}
        | {name: 6 for name, _ in rec.FLOAT_REGISTERS}
        | {name: 8 for name, *_ in rec.VECTOR_REGISTERS},
        memory_pages=memory_pages(state, t, ranges),
    )


def memory_pages(state, t, ranges):
    """One chunk per page of each requested range; a page that is not mapped comes as an
    empty chunk that is not paged."""
    chunks = []
    for r in ranges:
        for page in range(r.start.offset & ~(rec.PAGE_SIZE - 1), r.end.offset, rec.PAGE_SIZE):
            if len(chunks) == MAX_PAGES:
                raise ServiceFailure(f"More than {MAX_PAGES} pages requested")
            address = VirtualAddress(r.start.segment_register, r.start.segment_index, page)
            content = rec.read_virtual(page, rec.PAGE_SIZE, t, writes_at(state, t))
            chunks.append(
                MemoryPageChunk(address, physical_of(address), content or b"", rec.PAGE_SIZE, content is not None)
            )
    return chunks


@service(15901, "run_get_running_context", [ExecutionPoint.kind, Vector(LogicalAddressRange.kind)], RunningContext.kind)
def running_context_at(state, p, ranges):
    return running_context(state, transition(p), ranges)


@service(
    6870,
    "run_get_running_context_between",
    [ExecutionRange.kind, Vector(LogicalAddressRange.kind)],
    RunningContextRange.kind,
)
def running_context_between(state, r, ranges):
    ts = range_transitions(r)
    if not ts:
        raise ServiceFailure("Empty execution range")
    return RunningContextRange(running_context(state, ts.start, ranges), running_context(state, ts.stop, ranges))


@service(55442, "replay_read_cpu_context", [U64], Context.kind)
def cpu_context(state, ctx):
    t = context_id(ctx)
    registers = {
        reg_id: rec.register_value(name, t).to_bytes(size, "little") for name, reg_id, size, *_ in rec.REGISTERS
    }
    registers.update({reg_id: bytes(size) for _, reg_id, size in rec.VECTOR_REGISTERS})
    return Context(rec.process_at(t).asid, registers)


# Memory.


@service(19402, "replay_read_virtual_buffer", [U64, VirtualAddress.kind, U64], BYTES)
def read_virtual_buffer(state, ctx, address, size):
    t = context_id(ctx)
    check_read_size(size)
    data = rec.read_virtual(address.offset, size, t, writes_at(state, t))
    if data is None:
        raise ServiceFailure(f"Cannot read unmapped memory at 0x{address.offset:x}")
    return data


@service(48716, "replay_read_physical_buffer", [U64, PhysicalAddress.kind, U64], BYTES)
def read_physical_buffer(state, ctx, address, size):
    t = context_id(ctx)
    check_read_size(size)
    if not rec.in_physical_memory(address.offset, size):
        raise ServiceFailure(f"Physical range 0x{address.offset:x}+0x{size:x} is not in memory")
    return rec.read_physical(address.offset, size, t, writes_at(state, t))


def check_read_size(size):
    if size > MAX_READ_SIZE:
        raise ServiceFailure(f"Read of {size} bytes is too large")


@service(11868, "replay_available_physical_memory", [], Vector(PhysicalMemoryRegion.kind))
def physical_memory(state):
    return list(rec.PHYSICAL_MEMORY)


@service(24488, "memory_get_physical_address", [VirtualAddress.kind, ExecutionPoint.kind], PhysicalAddress.kind)
def physical_address(state, address, p):
    transition(p)
    return physical_of(address)


@service(47825, "memory_get_physical_memory_range", [U64, LogicalAddressRange.kind], Vector(RangeU64.kind))
def physical_memory_range(state, ctx, r):
    context_id(ctx)
    ranges = []
    address = r.start.offset
    while address < r.end.offset:
        physical = rec.translate(address)
        if physical is None:
            raise ServiceFailure(f"Logical range is not fully mapped at 0x{address:x}")
        size = min(r.end.offset - address, rec.PAGE_SIZE - address % rec.PAGE_SIZE)
        if ranges and ranges[-1].end == physical:
            ranges[-1] = RangeU64(ranges[-1].begin, physical + size)
        else:
            ranges.append(RangeU64(physical, physical + size))
        address += size
    return ranges


@service(
    65250,
    "memory_search_buffer",
    [ExecutionPoint.kind, VirtualAddress.kind, VirtualAddress.kind, BYTES],
    Vector(VirtualAddress.kind),
)
def search_buffer(state, p, first, last, pattern):
    t = transition(p)
    if not pattern:
        raise ServiceFailure("Empty pattern")
    found = []
    for start, size, _ in rec.MAPPINGS:
        lo, hi = max(start, first.offset), min(start + size, last.offset + 1)
        if lo >= hi:
            continue
        data = rec.read_virtual(lo, hi - lo, t, writes_at(state, t))
        at = data.find(pattern)
        while at != -1 and at + len(pattern) <= len(data):
            found.append(VirtualAddress(first.segment_register, first.segment_index, lo + at))
            at = data.find(pattern, at + 1)
    return bounded(sorted(found, key=lambda a: a.offset))


def accesses_between(begin, end):
    return [
        rec.memory_access(t)
        for t in range(rec.TRANSITION_COUNT)
        if begin < rec.translate(rec.data_slot_address(t)) + rec.ACCESS_SIZE
        and rec.translate(rec.data_slot_address(t)) < end
    ]


@service(9204, "memory_get_history_between", [PhysicalAddress.kind, PhysicalAddress.kind], Vector(MemoryAccess.kind))
def history_between(state, first, end):
    return bounded(accesses_between(first.offset, end.offset))


@service(19567, "memory_get_history_instruction", [ExecutionPoint.kind], Vector(MemoryAccess.kind))
def history_instruction(state, p):
    t = transition(p)
    return [rec.memory_access(t)] if t < rec.TRANSITION_COUNT else []


@service(
    47310,
    "memory_get_history_between_partial",
    [MemoryHistoryQuery.kind, RangePhysicalAddress.kind],
    MemoryAccessPage.kind,
)
def history_between_partial(state, query, r):
    """Rows are transitions: a key with a row id resumes at that row, one without starts at
    its transition, or at the end the direction starts from when that is the sentinel."""
    accesses = accesses_between(r.begin.offset, r.end.offset)
    descending = query.direction == QueryDirection.Descending
    key = query.starting_key
    if key.has_row_id:
        start = key.row_id
    elif key.transition_id != MemoryHistoryResumeKey().transition_id:
        start = key.transition_id
    else:
        start = None
    if descending:
        accesses.reverse()
    if start is not None:
        accesses = [a for a in accesses if (a.timestamp <= start if descending else a.timestamp >= start)]
    page, rest = accesses[: min(query.take, MAX_RESULTS)], accesses[min(query.take, MAX_RESULTS) :]
    resume = MemoryHistoryResumeKey(rest[0].timestamp, rest[0].timestamp, True) if rest else MemoryHistoryResumeKey()
    return MemoryAccessPage(page, resume)


# Strings.


def strings_page(strings, query):
    if query.direction == QueryDirection.Descending:
        strings = strings[::-1]
    skip = query.starting_key.row_id if query.starting_key.valid else 0
    rest = strings[skip:]
    page = rest[: query.take]
    if len(rest) > query.take:
        following = rest[query.take]
        key = StringsResumeKey(True, following.first_access, skip + query.take)
    else:
        key = StringsResumeKey()
    return StringPage(page, key)


@service(39484, "string_search_by_content", [StringsContainQuery.kind], StringPage.kind)
def strings_by_content(state, query):
    pattern = query.pattern.lower()
    return strings_page([s["value"] for s in rec.STRINGS if pattern in text_of(s["value"]).lower()], query)


def text_of(s):
    return s.data.decode("utf-16-le" if s.is_utf16 else "utf-8", "replace")


@service(45876, "string_search_in_range", [StringsRangeQuery.kind], StringPage.kind)
def strings_in_range(state, query):
    return strings_page(
        [s["value"] for s in rec.STRINGS if any(query.range.begin <= t < query.range.end for t, _ in s["accesses"])],
        query,
    )


@service(1589, "string_get_history", [U64, BOOL, U64], DereferencedStringAccesses.kind)
def string_history(state, string_id, resolve_symbols, wait_seconds):
    for s in rec.STRINGS:
        if s["value"].id == string_id:
            value, accesses = s["value"], s["accesses"]
            break
    else:
        raise ServiceFailure(f"Unknown string id {string_id}")
    return DereferencedStringAccesses(
        unique_id=string_id,
        sequences=[t // rec.SEQUENCE_LENGTH for t, _ in accesses],
        access_values=[t for t, _ in accesses],
        physical_addresses=[physical_of(value.address) for _ in accesses],
        linear_addresses=[value.address for _ in accesses],
        sizes=[value.size for _ in accesses],
        symbols=[symbol_location(rec.pc(t)) for t, _ in accesses] if resolve_symbols else [],
        is_write=[int(w) for _, w in accesses],
    )


# Operating-system information.


@service(36913, "ossi_query_current_process", [U64], Process.kind)
def current_process(state, ctx):
    return rec.process_at(context_id(ctx))


@service(52268, "ossi_query_current_process_mapping", [U64], Vector(MappedBinary.kind))
def process_mapping(state, ctx):
    context_id(ctx)
    return list(rec.PROCESS_MAPPING)


@service(28226, "ossi_query_kernel_mapping", [U64], Vector(MappedBinary.kind))
def kernel_mapping(state, ctx):
    context_id(ctx)
    return list(rec.KERNEL_MAPPING)


@service(45990, "ossi_query_symbol_context", [U64, U64], SymbolContext.kind)
def symbol_context(state, ctx, address):
    return symbol_context_of(address, context_id(ctx))


@service(48348, "ossi_query_current_symbol_context", [U64], SymbolContext.kind)
def current_symbol_context(state, ctx):
    t = context_id(ctx)
    return symbol_context_of(rec.pc(t), t)


def symbol_context_of(address, t):
    """The binary's memory areas are left out, as the real server does."""
    binary = rec.binary_containing(address, t)
    if binary is None:
        return SymbolContext()
    rva = address - binary.base_address
    return SymbolContext(True, replace(binary, memory_areas=[]), rec.symbol_at(binary, rva) or Symbol(), rva)


@service(24843, "ossi_query_binary_info", [TEXT], Binary.kind)
def binary_info(state, path):
    binary = rec.binary_by_path(path)
    if binary is None:
        raise ServiceFailure(f"Unknown binary {path}")
    return binary


@service(4177, "stack_query_previous_stack_switch", [U64], Optional(U64))
def previous_stack_switch(state, ctx):
    return rec.previous_stack_switch(context_id(ctx))


@service(13433, "stack_query_next_stack_switch", [U64], Optional(U64))
def next_stack_switch(state, ctx):
    return rec.next_stack_switch(context_id(ctx))


# Annotations.


@service(35692, "sequence_get_all_static_annotations", [], Vector(MiniSequence.kind))
def all_static_annotations(state):
    return [mini_sequence(state, a) for a in sorted(state.static_annotations) if state.static_annotations[a]]


@service(52273, "sequence_set_static_annotations", [Vector(MiniSequence.kind)], None)
def set_static_annotations(state, sequences):
    for s in sequences:
        state.static_annotations[s.address.offset] = list(s.annotations)


@service(6093, "sequence_test_and_set_static_annotations", [Vector(MiniSequence.kind), Vector(MiniSequence.kind)], BOOL)
def test_and_set_static_annotations(state, new, expected):
    if any(state.static_annotations.get(s.address.offset, []) != s.annotations for s in expected):
        return False
    set_static_annotations(state, new)
    return True


@service(39413, "sequence_set_dynamic_annotations", [TEXT, SequenceInRun.kind], None)
def set_dynamic_annotations(state, name, sequence):
    run_name(name)
    state.dynamic_annotations[sequence.index] = dict(sequence.trace_infos)


# Server and analysis.


@service(13334, "server_get_info", [], ServerSummary.kind)
def server_info(state):
    return ServerSummary(
        rec.PROJECT, rec.TRACE_PATH, rec.VERSION, 0, ServerMode.Trace if state.trace_server else ServerMode.Vmi
    )


@service(13969, "server_set_service_timeout", [I64], I64)
def set_service_timeout(state, timeout):
    previous = state.service_timeout
    if timeout != 0:
        state.service_timeout = timeout
    return previous


@service(39036, "analysis_get_framebuffer_information", [], Framebuffer.kind)
def framebuffer(state):
    return Framebuffer(**rec.FRAMEBUFFER)


@service(4010, "analysis_get_logs", [], Vector(Log.kind))
def logs(state):
    return list(rec.LOGS)


@service(43828, "hardware_analysing_dump_file", [TEXT, TEXT], U64)
def dump_device(state, device, sub_device):
    if device not in rec.DEVICE_PACKETS:
        raise ServiceFailure(f"Device {device} has no dissection profile")
    return rec.DEVICE_PACKETS[device]


# Taint. A started taint finishes at once: its markers are numbered from 0 in name order,
# each state of its range holds all of its data, and its one change is at the range's start.


@service(49822, "taint_start_taint", [TaintBuilder.kind], Vector(TEXT))
def start_taint(state, builder):
    state.taint = builder
    state.taint_status = TaintStatus.finished
    return sorted(builder.tainted_data, key=lambda n: n.encode("utf-8", "surrogateescape"))


@service(37554, "taint_cancel_taint", [], None)
def cancel_taint(state):
    if state.taint is not None:
        state.taint_status = TaintStatus.canceled


@service(49228, "taint_query_taint_progress", [], TaintProgress.kind)
def taint_progress(state):
    if state.taint is None:
        return TaintProgress()
    return TaintProgress(state.taint_status, taint_transitions(state).stop)


def taint_transitions(state):
    r = state.taint.tainted_range
    return range(min(r.begin, rec.TRANSITION_COUNT), min(r.end, rec.TRANSITION_COUNT))


def taint_entries(state, query):
    """(register map, memory map) of the started taint, narrowed to the query's markers and
    tainted data."""
    names = start_taint_names(state)
    registers, memories = {}, {}
    for marker, name in enumerate(names):
        if query.markers is not None and marker not in query.markers:
            continue
        data = state.taint.tainted_data[name]
        for reg in data.tainted_registers:
            if query.tainted_date is None or reg in query.tainted_date.tainted_registers:
                registers.setdefault(reg, []).append(marker)
        for mem in data.tainted_memories:
            if query.tainted_date is None or mem in query.tainted_date.tainted_memories:
                memories.setdefault(mem, []).append(marker)
    return registers, memories


def start_taint_names(state):
    return sorted(state.taint.tainted_data, key=lambda n: n.encode("utf-8", "surrogateescape"))


def taint_ids(state, query, ids):
    ids = [i for i in ids if query.range is None or query.range.begin <= i < query.range.end]
    if query.order in (TaintResultOrder.reverse_taint_order, TaintResultOrder.backward):
        ids.reverse()
        ids = [i for i in ids if query.resume_at is None or i <= query.resume_at]
    else:
        ids = [i for i in ids if query.resume_at is None or i >= query.resume_at]
    return bounded(ids[: query.take_n] if query.take_n is not None else ids)


@service(6869, "taint_query_taint_states", [TaintQuery.kind], Vector(TaintState.kind))
def taint_states(state, query):
    if state.taint is None:
        return []
    registers, memories = taint_entries(state, query)
    return [TaintState(t, TaintMap(registers, memories)) for t in taint_ids(state, query, taint_transitions(state))]


@service(33580, "taint_query_taint_changes", [TaintQuery.kind], Vector(TaintChange.kind))
def taint_changes(state, query):
    if state.taint is None or not taint_transitions(state):
        return []
    registers, memories = taint_entries(state, query)
    diff = TaintDiff(
        {k: TaintDiffValue(v, []) for k, v in registers.items()},
        {k: TaintDiffValue(v, []) for k, v in memories.items()},
    )
    return [TaintChange(t, diff) for t in taint_ids(state, query, [taint_transitions(state).start])]


@service(63090, "taint_query_taint_warnings", [TaintQuery.kind], Vector(TaintWarningState.kind))
def taint_warnings(state, query):
    if state.taint is None or not taint_transitions(state):
        return []
    first = taint_transitions(state).start
    return [TaintWarningState(RangeU64(t, t + 1), list(rec.TAINT_WARNINGS)) for t in taint_ids(state, query, [first])]
