"""The value types that classic services carry, each with its wire order.

Every type is a frozen dataclass whose fields are listed in member order, with the
client's defaults; `@record` takes the fields in the order they travel, which is not
always the member order (a virtual address travels offset first). `Type.kind` is the
codec kind that writes and reads the type (see `codec`).
"""

import dataclasses
import enum
from dataclasses import dataclass, field

from standin.codec import BOOL, BYTES, I32, TEXT, U8, U16, U32, U64, Map, Optional, Vector


class Struct:
    """Codec kind of a record: its fields in wire order, nothing around them."""

    def __init__(self, cls):
        self.cls = cls

    @property
    def size(self):
        return sum(kind.size for _, kind in self.cls.WIRE)

    def write(self, w, value):
        for name, kind in self.cls.WIRE:
            kind.write(w, getattr(value, name))

    def read(self, r):
        return self.cls(**{name: kind.read(r) for name, kind in self.cls.WIRE})

    def default(self):
        return self.cls()


def record(*wire):
    """Makes a class a frozen dataclass whose fields travel in the order `wire` gives."""

    def wrap(cls):
        cls = dataclass(frozen=True)(cls)
        names = [f.name for f in dataclasses.fields(cls)]
        assert sorted(names) == sorted(n for n, _ in wire), cls.__name__
        cls.WIRE = wire
        cls.kind = Struct(cls)
        return cls

    return wrap


def text_order(key):
    return key.encode("utf-8", "surrogateescape")


def range_order(key):
    return (key.begin, key.end)


def register_slice_order(key):
    # Within a register the slices with a byte range come first and the whole register
    # last, the reverse of what the empty optional would give.
    if key.slice is None:
        return (key.reg, 1, 0, 0)
    return (key.reg, 0, key.slice.begin, key.slice.end)


# Enumerations: the fields hold plain integers, so that values outside a table survive a
# round trip; these name the values that mean something.

class SegmentRegister(enum.IntEnum):
    selector = 0
    none = 1
    cs = 2
    ds = 3
    es = 4
    fs = 5
    gs = 6
    ss = 7


class SymbolicType(enum.IntEnum):
    unknown = 0
    integer = 1
    floating = 2
    computation = 3
    memory = 4
    memory_physical = 5
    data_named = 6
    data_vector_part = 7
    register_all_purpose = 8
    register_index = 9
    register_stack = 10
    register_segment = 11
    register_fpu = 12
    register_sse = 13
    register_internal = 14
    register_flag = 15
    register_debug = 16
    register_conditional_flag = 17


class AccessType(enum.IntEnum):
    read = 0
    write = 1
    allocation = 2
    free = 3
    execution = 4


class QueryDirection(enum.IntEnum):
    Ascending = 0
    Descending = 1


class RegisterCategory(enum.IntEnum):
    """The numbering of a running context, not the register model's."""
    general_purpose = 0
    pc = 1
    condensed_flags = 2
    flags = 3
    control_register = 4
    segment_register = 5
    fpu = 6
    fpu_flags = 7
    simd = 8
    simd_flags = 9
    debug_register = 10
    msr_register = 11
    special_purpose = 12
    unknown = 13


class ServerMode(enum.IntEnum):
    Vmi = 0
    Trace = 1


class ServerArch(enum.IntEnum):
    Amd64 = 0
    AArch32 = 1
    AArch64 = 2


class LogLevel(enum.IntEnum):
    success = 0
    general = 1
    error = 2
    warning = 3


class CriterionType(enum.IntEnum):
    symbol = 0
    binary = 1
    address = 2


class CriterionEffect(enum.IntEnum):
    match = 0
    invert_match = 1


class CriterionAccuracy(enum.IntEnum):
    exact = 0
    contains = 1
    regexp = 2


class PropagationDirection(enum.IntEnum):
    forward = 0
    backward = 1
    error = 2


class ResultGranularity(enum.IntEnum):
    instruction = 0
    block = 1
    range = 2


class TaintQueryType(enum.IntEnum):
    state = 0
    change = 1
    warning = 2
    slice = 3


class TaintResultOrder(enum.IntEnum):
    taint_order = 0
    reverse_taint_order = 1
    forward = 2
    backward = 3


class TaintStatus(enum.IntEnum):
    not_started = 0
    running = 1
    canceled = 2
    finished = 3


MAIN_RUN = "Execution run"
INVALID_SEQUENCE = 0xFFFFFFFFFFFFFFFF
RESUME_SENTINEL = 0xBADBADBADBADCAFE


# Addresses, ranges and trace positions.

@record(("valid", BOOL), ("offset", U64))
class PhysicalAddress:
    valid: bool = False
    offset: int = 0


@record(("offset", U64), ("segment_index", U16), ("segment_register", U8))
class VirtualAddress:
    segment_register: int = SegmentRegister.none
    segment_index: int = 0
    offset: int = 0


@record(("begin", U8), ("end", U8))
class RangeU8:
    begin: int = 0
    end: int = 0


@record(("begin", U64), ("end", U64))
class RangeU64:
    begin: int = 0
    end: int = 0


@record(("begin", PhysicalAddress.kind), ("end", PhysicalAddress.kind))
class RangePhysicalAddress:
    begin: PhysicalAddress = PhysicalAddress()
    end: PhysicalAddress = PhysicalAddress()


@record(("begin", U64), ("end", U64))
class TransitionRange:
    begin: int = 0
    end: int = 0


@record(("start", VirtualAddress.kind), ("end", VirtualAddress.kind))
class LogicalAddressRange:
    start: VirtualAddress = VirtualAddress(SegmentRegister.selector)
    end: VirtualAddress = VirtualAddress(SegmentRegister.selector)


@record(("run_name", TEXT), ("sequence_identifier", U64), ("instruction_index", I32))
class ExecutionPoint:
    run_name: str = ""
    sequence_identifier: int = INVALID_SEQUENCE
    instruction_index: int = 0

    def valid(self):
        return self.sequence_identifier != INVALID_SEQUENCE


@record(("run_name", TEXT), ("sequence_identifier", U64), ("instruction_index", I32), ("range", U64))
class ExecutionRange:
    run_name: str = ""
    sequence_identifier: int = 0
    instruction_index: int = 0
    range: int = 0


# Symbolic values.

@record(("name", TEXT), ("physical_address", PhysicalAddress.kind), ("logical_address", VirtualAddress.kind),
        ("aux_flag", U8), ("content", TEXT), ("type", U32), ("read_only", BOOL), ("size", U16))
class Symbolic:
    name: str = ""
    content: str = ""
    physical_address: PhysicalAddress = PhysicalAddress()
    logical_address: VirtualAddress = VirtualAddress()
    aux_flag: int = 0
    type: int = SymbolicType.unknown
    read_only: bool = False
    size: int = 0


# Operating-system information and symbols.

@record(("path", TEXT))
class Binary:
    path: str = ""


@record(("binary", Binary.kind), ("value_1", U64), ("value_2", U64))
class BinaryLocation:
    binary: Binary = Binary()
    value_1: int = 0
    value_2: int = 0


@record(("valid", BOOL), ("source_name", TEXT), ("rva", U64), ("name", TEXT), ("prototype", TEXT),
        ("aux_value", U32))
class Symbol:
    valid: bool = False
    source_name: str = ""
    rva: int = 0
    name: str = ""
    prototype: str = ""
    aux_value: int = 0


@record(("binary_location", BinaryLocation.kind), ("symbol", Symbol.kind))
class SymbolLocation:
    binary_location: BinaryLocation = BinaryLocation()
    symbol: Symbol = Symbol()


@record(("begin", U64), ("size", U64))
class MappedMemoryArea:
    begin: int = 0
    size: int = 0


@record(("base_address", U64), ("binary_id", TEXT), ("memory_areas", Vector(MappedMemoryArea.kind)))
class MappedBinary:
    binary_id: str = ""
    base_address: int = 0
    memory_areas: list = field(default_factory=list)


@record(("valid", BOOL), ("binary", MappedBinary.kind), ("symbol", Symbol.kind), ("rva", U64))
class SymbolContext:
    valid: bool = False
    binary: MappedBinary = MappedBinary()
    symbol: Symbol = Symbol()
    rva: int = 0


@record(("valid", BOOL), ("asid", U64), ("ppid", U64), ("pid", U64), ("name", TEXT))
class Process:
    valid: bool = False
    asid: int = 0
    ppid: int = 0
    pid: int = 0
    name: str = ""


@record(("begin", U64), ("size", U64))
class PhysicalMemoryRegion:
    begin: int = 0
    size: int = 0


@record(("asid", U64), ("registers", Map(U64, BYTES)))
class Context:
    """`registers` maps a register identifier to the bytes of its value."""
    asid: int = 0
    registers: dict = field(default_factory=dict)


# Memory history and strings.

@record(("run_id", U64), ("timestamp", U64), ("instruction_index", U64), ("logical", VirtualAddress.kind),
        ("physical", PhysicalAddress.kind), ("size", U64), ("type", U64), ("content", U64), ("tsc", U64))
class MemoryAccess:
    run_id: int = 0
    timestamp: int = 0
    instruction_index: int = 0
    logical: VirtualAddress = VirtualAddress()
    physical: PhysicalAddress = PhysicalAddress()
    size: int = 0
    type: int = AccessType.read
    content: int = 0
    tsc: int = 0


@record(("has_row_id", BOOL), ("transition_id", U64), ("row_id", U64))
class MemoryHistoryResumeKey:
    transition_id: int = RESUME_SENTINEL
    row_id: int = RESUME_SENTINEL
    has_row_id: bool = False


@record(("take", U64), ("starting_key", MemoryHistoryResumeKey.kind), ("direction", U8))
class MemoryHistoryQuery:
    """`PartialQuery<MemoryHistoryResumeKey>`."""
    take: int = 0
    starting_key: MemoryHistoryResumeKey = MemoryHistoryResumeKey()
    direction: int = QueryDirection.Ascending


@record(("valid", BOOL), ("transition_id", U64), ("row_id", U64))
class StringsResumeKey:
    valid: bool = False
    transition_id: int = 0
    row_id: int = 0


@record(("pattern", TEXT), ("take", U64), ("starting_key", StringsResumeKey.kind), ("direction", U8))
class StringsContainQuery:
    take: int = 0
    starting_key: StringsResumeKey = StringsResumeKey()
    direction: int = QueryDirection.Ascending
    pattern: str = ""


@record(("range", TransitionRange.kind), ("take", U64), ("starting_key", StringsResumeKey.kind), ("direction", U8))
class StringsRangeQuery:
    take: int = 0
    starting_key: StringsResumeKey = StringsResumeKey()
    direction: int = QueryDirection.Ascending
    range: TransitionRange = TransitionRange()


@record(("id", U64), ("data", BYTES), ("first_access", U64), ("last_access", U64), ("address", VirtualAddress.kind),
        ("size", U64), ("is_utf16", BOOL))
class String:
    id: int = 0
    data: bytes = b""
    first_access: int = 0
    last_access: int = 0
    address: VirtualAddress = VirtualAddress()
    size: int = 0
    is_utf16: bool = False


@record(("results", Vector(MemoryAccess.kind)), ("resume_key", MemoryHistoryResumeKey.kind))
class MemoryAccessPage:
    """`PartialResult<memory_access, MemoryHistoryResumeKey>`."""
    results: list = field(default_factory=list)
    resume_key: MemoryHistoryResumeKey = MemoryHistoryResumeKey()


@record(("results", Vector(String.kind)), ("resume_key", StringsResumeKey.kind))
class StringPage:
    """`PartialResult<String, StringsResumeKey>`."""
    results: list = field(default_factory=list)
    resume_key: StringsResumeKey = StringsResumeKey()


@record(("unique_id", U64), ("sequences", Vector(U64)), ("access_values", Vector(U64)),
        ("physical_addresses", Vector(PhysicalAddress.kind)), ("linear_addresses", Vector(VirtualAddress.kind)),
        ("sizes", Vector(U64)), ("symbols", Vector(SymbolLocation.kind)), ("is_write", Vector(U8)))
class DereferencedStringAccesses:
    unique_id: int = 0
    sequences: list = field(default_factory=list)
    access_values: list = field(default_factory=list)
    physical_addresses: list = field(default_factory=list)
    linear_addresses: list = field(default_factory=list)
    sizes: list = field(default_factory=list)
    symbols: list = field(default_factory=list)
    is_write: list = field(default_factory=list)


# Sequences and instructions.

@record(("address", VirtualAddress.kind), ("size", U64), ("annotations", Vector(TEXT)))
class MiniSequence:
    address: VirtualAddress = VirtualAddress()
    size: int = 0
    annotations: list = field(default_factory=list)


@record(("exception", TEXT), ("offset", U64), ("prefixes", TEXT), ("mnemonic", TEXT), ("operands", Vector(TEXT)),
        ("raw_instruction", BYTES), ("extra_flag", U8))
class Instruction:
    exception: str = ""
    offset: int = 0
    prefixes: str = ""
    mnemonic: str = ""
    operands: list = field(default_factory=list)
    raw_instruction: bytes = b""
    extra_flag: int = 0


@record(("run_id", U64), ("index", U64), ("sequence", MiniSequence.kind), ("trace_infos", Map(I32, TEXT)),
        ("symbol_location", SymbolLocation.kind), ("has_bug", BOOL), ("children_have_bugs", BOOL),
        ("extra_u16", U16), ("extra_u32", U32), ("extra_u64_first", U64), ("extra_u64_second", U64))
class SequenceInRun:
    run_id: int = 0
    index: int = 0
    sequence: MiniSequence = MiniSequence()
    trace_infos: dict = field(default_factory=dict)
    symbol_location: SymbolLocation = SymbolLocation()
    has_bug: bool = False
    children_have_bugs: bool = False
    extra_u16: int = 0
    extra_u32: int = 0
    extra_u64_first: int = 0
    extra_u64_second: int = 0


@record(("sequence", SequenceInRun.kind), ("instructions", Vector(Instruction.kind)))
class SequenceInstructions:
    sequence: SequenceInRun = SequenceInRun()
    instructions: list = field(default_factory=list)


# Running contexts.

@record(("type", U32), ("value", U64), ("str_format", TEXT), ("extra_flag", U8), ("defined", BOOL))
class NumericRegister:
    type: int = SymbolicType.unknown
    value: int = 0
    str_format: str = ""
    extra_flag: int = 0
    defined: bool = False


@record(("value", TEXT), ("str_format", TEXT), ("defined", BOOL))
class FloatRegister:
    value: str = ""
    str_format: str = ""
    defined: bool = False


@record(("value", TEXT), ("str_format", TEXT), ("defined", BOOL))
class VectorRegister:
    value: str = ""
    str_format: str = ""
    defined: bool = False


@record(("logical_address", VirtualAddress.kind), ("physical_address", PhysicalAddress.kind), ("bytes", BYTES),
        ("size", U64), ("paged", BOOL))
class MemoryPageChunk:
    logical_address: VirtualAddress = VirtualAddress()
    physical_address: PhysicalAddress = PhysicalAddress()
    bytes: bytes = b""
    size: int = 0
    paged: bool = False


@record(("numeric_registers", Map(TEXT, NumericRegister.kind, text_order)),
        ("float_registers", Map(TEXT, FloatRegister.kind, text_order)),
        ("vector_registers", Map(TEXT, VectorRegister.kind, text_order)),
        ("register_ids", Map(TEXT, U64, text_order)),
        ("register_categories", Map(TEXT, U32, text_order)),
        ("memory_pages", Vector(MemoryPageChunk.kind)))
class RunningContext:
    numeric_registers: dict = field(default_factory=dict)
    float_registers: dict = field(default_factory=dict)
    vector_registers: dict = field(default_factory=dict)
    register_ids: dict = field(default_factory=dict)
    register_categories: dict = field(default_factory=dict)
    memory_pages: list = field(default_factory=list)


@record(("before", RunningContext.kind), ("after", RunningContext.kind))
class RunningContextRange:
    before: RunningContext = RunningContext()
    after: RunningContext = RunningContext()


# Server summary, framebuffer, logs and search.

@record(("project", TEXT), ("trace_path", TEXT), ("version", TEXT), ("extra_flag", U8), ("server_mode", U32),
        ("server_arch", U32))
class ServerSummary:
    project: str = ""
    trace_path: str = ""
    version: str = ""
    extra_flag: int = 0
    server_mode: int = ServerMode.Vmi
    server_arch: int = ServerArch.Amd64


@record(("width", U32), ("height", U32), ("bpp", U8), ("line_size", U32), ("total_size", U32),
        ("address", PhysicalAddress.kind))
class Framebuffer:
    width: int = 0
    height: int = 0
    bpp: int = 0
    line_size: int = 0
    total_size: int = 0
    address: PhysicalAddress = PhysicalAddress()


@record(("message", TEXT), ("type", U8), ("location", ExecutionPoint.kind))
class Log:
    message: str = ""
    type: int = LogLevel.success
    location: ExecutionPoint = ExecutionPoint()


@record(("transition_id", U64), ("pc", U64), ("asid", U64))
class SearchItem:
    transition_id: int = 0xFFFFFFFFFFFFFFFF
    pc: int = 0
    asid: int = 0


@record(("content", Vector(SearchItem.kind)), ("remaining_range", ExecutionRange.kind))
class SearchResult:
    content: list = field(default_factory=list)
    remaining_range: ExecutionRange = ExecutionRange()


@record(("type", U8), ("effect", U8), ("accuracy", U8), ("case_sensitive", BOOL), ("address", U64),
        ("pattern", TEXT))
class Criterion:
    type: int = CriterionType.symbol
    effect: int = CriterionEffect.match
    pattern: str = ""
    accuracy: int = CriterionAccuracy.exact
    case_sensitive: bool = False
    address: int = 0


@record(("need_all", BOOL), ("criteria", Vector(Criterion.kind)), ("extra_flag", BOOL), ("max_results", U32),
        ("max_sequences", U64))
class SearchRequest:
    criteria: list = field(default_factory=list)
    need_all: bool = True
    extra_flag: bool = True
    max_results: int = 0
    max_sequences: int = 0


# Taint requests and results.

@record(("reg", U64), ("slice", Optional(RangeU8.kind)))
class RegisterSlice:
    reg: int = 0
    slice: RangeU8 = None


@record(("tainted_registers", Vector(RegisterSlice.kind)), ("tainted_memories", Vector(RangeU64.kind)))
class TaintedData:
    tainted_registers: list = field(default_factory=list)
    tainted_memories: list = field(default_factory=list)


@record(("tainted_range", RangeU64.kind), ("propagation_direction", U8),
        ("tainted_data", Map(TEXT, TaintedData.kind, text_order)), ("result_granularity", U8))
class TaintBuilder:
    tainted_range: RangeU64 = RangeU64()
    propagation_direction: int = PropagationDirection.error
    tainted_data: dict = field(default_factory=dict)
    result_granularity: int = ResultGranularity.instruction


@record(("type", U8), ("range", Optional(RangeU64.kind)), ("resume_at", Optional(U64)), ("take_n", Optional(U64)),
        ("markers", Optional(Vector(U64))), ("tainted_date", Optional(TaintedData.kind)), ("order", U8))
class TaintQuery:
    type: int = TaintQueryType.state
    range: RangeU64 = None
    resume_at: int = None
    take_n: int = None
    markers: list = None
    tainted_date: TaintedData = None
    order: int = TaintResultOrder.taint_order


@record(("tainted_registers", Map(RegisterSlice.kind, Vector(U64), register_slice_order)),
        ("tainted_memories", Map(RangeU64.kind, Vector(U64), range_order)))
class TaintMap:
    tainted_registers: dict = field(default_factory=dict)
    tainted_memories: dict = field(default_factory=dict)


@record(("state_id", U64), ("taint_map", TaintMap.kind))
class TaintState:
    state_id: int = 0
    taint_map: TaintMap = TaintMap()


@record(("gained_markers", Vector(U64)), ("lost_markers", Vector(U64)))
class TaintDiffValue:
    gained_markers: list = field(default_factory=list)
    lost_markers: list = field(default_factory=list)


@record(("tainted_register_changes", Map(RegisterSlice.kind, TaintDiffValue.kind, register_slice_order)),
        ("tainted_memory_changes", Map(RangeU64.kind, TaintDiffValue.kind, range_order)))
class TaintDiff:
    tainted_register_changes: dict = field(default_factory=dict)
    tainted_memory_changes: dict = field(default_factory=dict)


@record(("transition_id", U64), ("taint_diff", TaintDiff.kind))
class TaintChange:
    transition_id: int = 0
    taint_diff: TaintDiff = TaintDiff()


@record(("status", U8), ("last_known_state", U64))
class TaintProgress:
    status: int = TaintStatus.not_started
    last_known_state: int = 0


@record(("range", RangeU64.kind), ("warnings", Vector(U16)))
class TaintWarningState:
    range: RangeU64 = RangeU64()
    warnings: list = field(default_factory=list)
