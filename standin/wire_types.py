"""The value types that classic services carry, each with its wire order.

Every type is a frozen dataclass whose fields are listed in member order, with the
client's defaults; each field's annotation is the codec kind that carries it (see
`codec`). The fields travel in member order unless the type travels in another (a
virtual address travels offset first): then every field says its place with `at`.
`Type.kind` is the codec kind that writes and reads the type.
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


def at(place, default=dataclasses.MISSING, **options):
    """A field that travels at `place` (from 0) among the fields of its type."""
    return field(default=default, metadata={"wire_place": place}, **options)


def record(cls):
    """Makes a class a frozen dataclass whose fields travel as their annotations say, in
    member order or at the places `at` gives them."""
    cls = dataclass(frozen=True)(cls)
    fields = dataclasses.fields(cls)
    if any("wire_place" in f.metadata for f in fields):
        fields = sorted(fields, key=lambda f: f.metadata.get("wire_place", -1))
        assert [f.metadata.get("wire_place") for f in fields] == list(range(len(fields))), cls.__name__
    cls.WIRE = tuple((f.name, f.type) for f in fields)
    cls.kind = Struct(cls)
    return cls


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


@record
class PhysicalAddress:
    valid: BOOL = False
    offset: U64 = 0


@record
class VirtualAddress:
    segment_register: U8 = at(2, SegmentRegister.none)
    segment_index: U16 = at(1, 0)
    offset: U64 = at(0, 0)


@record
class RangeU8:
    begin: U8 = 0
    end: U8 = 0


@record
class RangeU64:
    begin: U64 = 0
    end: U64 = 0


@record
class RangePhysicalAddress:
    begin: PhysicalAddress.kind = PhysicalAddress()
    end: PhysicalAddress.kind = PhysicalAddress()


@record
class TransitionRange:
    begin: U64 = 0
    end: U64 = 0


@record
class LogicalAddressRange:
    start: VirtualAddress.kind = VirtualAddress(SegmentRegister.selector)
    end: VirtualAddress.kind = VirtualAddress(SegmentRegister.selector)


@record
class ExecutionPoint:
    run_name: TEXT = ""
    sequence_identifier: U64 = INVALID_SEQUENCE
    instruction_index: I32 = 0

    def valid(self):
        return self.sequence_identifier != INVALID_SEQUENCE


@record
class ExecutionRange:
    run_name: TEXT = ""
    sequence_identifier: U64 = 0
    instruction_index: I32 = 0
    range: U64 = 0


# Symbolic values.


@record
class Symbolic:
    name: TEXT = at(0, "")
    content: TEXT = at(4, "")
    physical_address: PhysicalAddress.kind = at(1, PhysicalAddress())
    logical_address: VirtualAddress.kind = at(2, VirtualAddress())
    aux_flag: U8 = at(3, 0)
    type: U32 = at(5, SymbolicType.unknown)
    read_only: BOOL = at(6, False)
    size: U16 = at(7, 0)


# Operating-system information and symbols.


@record
class Binary:
    path: TEXT = ""


@record
class BinaryLocation:
    binary: Binary.kind = Binary()
    value_1: U64 = 0
    value_2: U64 = 0


@record
class Symbol:
    valid: BOOL = False
    source_name: TEXT = ""
    rva: U64 = 0
    name: TEXT = ""
    prototype: TEXT = ""
    aux_value: U32 = 0


@record
class SymbolLocation:
    binary_location: BinaryLocation.kind = BinaryLocation()
    symbol: Symbol.kind = Symbol()


@record
class MappedMemoryArea:
    begin: U64 = 0
    size: U64 = 0


@record
class MappedBinary:
    binary_id: TEXT = at(1, "")
    base_address: U64 = at(0, 0)
    memory_areas: Vector(MappedMemoryArea.kind) = at(2, default_factory=list)


@record
class SymbolContext:
    valid: BOOL = False
    binary: MappedBinary.kind = MappedBinary()
    symbol: Symbol.kind = Symbol()
    rva: U64 = 0


@record
class Process:
    valid: BOOL = False
    asid: U64 = 0
    ppid: U64 = 0
    pid: U64 = 0
    name: TEXT = ""


@record
class PhysicalMemoryRegion:
    begin: U64 = 0
    size: U64 = 0


@record
class Context:
    """`registers` maps a register identifier to the bytes of its value."""

    asid: U64 = 0
    registers: Map(U64, BYTES) = field(default_factory=dict)


# Memory history and strings.


@record
class MemoryAccess:
    run_id: U64 = 0
    timestamp: U64 = 0
    instruction_index: U64 = 0
    logical: VirtualAddress.kind = VirtualAddress()
    physical: PhysicalAddress.kind = PhysicalAddress()
    size: U64 = 0
    type: U64 = AccessType.read
    content: U64 = 0
    tsc: U64 = 0


@record
class MemoryHistoryResumeKey:
    transition_id: U64 = at(1, RESUME_SENTINEL)
    row_id: U64 = at(2, RESUME_SENTINEL)
    has_row_id: BOOL = at(0, False)


@record
class MemoryHistoryQuery:
    """`PartialQuery<MemoryHistoryResumeKey>`."""

    take: U64 = 0
    starting_key: MemoryHistoryResumeKey.kind = MemoryHistoryResumeKey()
    direction: U8 = QueryDirection.Ascending


@record
class StringsResumeKey:
    valid: BOOL = False
    transition_id: U64 = 0
    row_id: U64 = 0


@record
class StringsContainQuery:
    take: U64 = at(1, 0)
    starting_key: StringsResumeKey.kind = at(2, StringsResumeKey())
    direction: U8 = at(3, QueryDirection.Ascending)
    pattern: TEXT = at(0, "")


@record
class StringsRangeQuery:
    take: U64 = at(1, 0)
    starting_key: StringsResumeKey.kind = at(2, StringsResumeKey())
    direction: U8 = at(3, QueryDirection.Ascending)
    range: TransitionRange.kind = at(0, TransitionRange())


@record
class String:
    id: U64 = 0
    data: BYTES = b""
    first_access: U64 = 0
    last_access: U64 = 0
    address: VirtualAddress.kind = VirtualAddress()
    size: U64 = 0
    is_utf16: BOOL = False


@record
class MemoryAccessPage:
    """`PartialResult<memory_access, MemoryHistoryResumeKey>`."""

    results: Vector(MemoryAccess.kind) = field(default_factory=list)
    resume_key: MemoryHistoryResumeKey.kind = MemoryHistoryResumeKey()


@record
class StringPage:
    """`PartialResult<String, StringsResumeKey>`."""

    results: Vector(String.kind) = field(default_factory=list)
    resume_key: StringsResumeKey.kind = StringsResumeKey()


@record
class DereferencedStringAccesses:
    unique_id: U64 = 0
    sequences: Vector(U64) = field(default_factory=list)
    access_values: Vector(U64) = field(default_factory=list)
    physical_addresses: Vector(PhysicalAddress.kind) = field(default_factory=list)
    linear_addresses: Vector(VirtualAddress.kind) = field(default_factory=list)
    sizes: Vector(U64) = field(default_factory=list)
    symbols: Vector(SymbolLocation.kind) = field(default_factory=list)
    is_write: Vector(U8) = field(default_factory=list)


# Sequences and instructions.


@record
class MiniSequence:
    address: VirtualAddress.kind = VirtualAddress()
    size: U64 = 0
    annotations: Vector(TEXT) = field(default_factory=list)


@record
class Instruction:
    exception: TEXT = ""
    offset: U64 = 0
    prefixes: TEXT = ""
    mnemonic: TEXT = ""
    operands: Vector(TEXT) = field(default_factory=list)
    raw_instruction: BYTES = b""
    extra_flag: U8 = 0


@record
class SequenceInRun:
    run_id: U64 = 0
    index: U64 = 0
    sequence: MiniSequence.kind = MiniSequence()
    trace_infos: Map(I32, TEXT) = field(default_factory=dict)
    symbol_location: SymbolLocation.kind = SymbolLocation()
    has_bug: BOOL = False
    children_have_bugs: BOOL = False
    extra_u16: U16 = 0
    extra_u32: U32 = 0
    extra_u64_first: U64 = 0
    extra_u64_second: U64 = 0


@record
class SequenceInstructions:
    sequence: SequenceInRun.kind = SequenceInRun()
    instructions: Vector(Instruction.kind) = field(default_factory=list)


# Running contexts.


@record
class NumericRegister:
    type: U32 = SymbolicType.unknown
    value: U64 = 0
    str_format: TEXT = ""
    extra_flag: U8 = 0
    defined: BOOL = False


@record
class FloatRegister:
    value: TEXT = ""
    str_format: TEXT = ""
    defined: BOOL = False


@record
class VectorRegister:
    value: TEXT = ""
    str_format: TEXT = ""
    defined: BOOL = False


@record
class MemoryPageChunk:
    logical_address: VirtualAddress.kind = VirtualAddress()
    physical_address: PhysicalAddress.kind = PhysicalAddress()
    bytes: BYTES = b""
    size: U64 = 0
    paged: BOOL = False


@record
class RunningContext:
    numeric_registers: Map(TEXT, NumericRegister.kind, text_order) = field(default_factory=dict)
    float_registers: Map(TEXT, FloatRegister.kind, text_order) = field(default_factory=dict)
    vector_registers: Map(TEXT, VectorRegister.kind, text_order) = field(default_factory=dict)
    register_ids: Map(TEXT, U64, text_order) = field(default_factory=dict)
    register_categories: Map(TEXT, U32, text_order) = field(default_factory=dict)
    memory_pages: Vector(MemoryPageChunk.kind) = field(default_factory=list)


@record
class RunningContextRange:
    before: RunningContext.kind = RunningContext()
    after: RunningContext.kind = RunningContext()


# Server summary, framebuffer, logs and search.


@record
class ServerSummary:
    project: TEXT = ""
    trace_path: TEXT = ""
    version: TEXT = ""
    extra_flag: U8 = 0
    server_mode: U32 = ServerMode.Vmi
    server_arch: U32 = ServerArch.Amd64


@record
class Framebuffer:
    width: U32 = 0
    height: U32 = 0
    bpp: U8 = 0
    line_size: U32 = 0
    total_size: U32 = 0
    address: PhysicalAddress.kind = PhysicalAddress()


@record
class Log:
    message: TEXT = ""
    type: U8 = LogLevel.success
    location: ExecutionPoint.kind = ExecutionPoint()


@record
class SearchItem:
    transition_id: U64 = 0xFFFFFFFFFFFFFFFF
    pc: U64 = 0
    asid: U64 = 0


@record
class SearchResult:
    content: Vector(SearchItem.kind) = field(default_factory=list)
    remaining_range: ExecutionRange.kind = ExecutionRange()


@record
class Criterion:
    type: U8 = at(0, CriterionType.symbol)
    effect: U8 = at(1, CriterionEffect.match)
    pattern: TEXT = at(5, "")
    accuracy: U8 = at(2, CriterionAccuracy.exact)
    case_sensitive: BOOL = at(3, False)
    address: U64 = at(4, 0)


@record
class SearchRequest:
    criteria: Vector(Criterion.kind) = at(1, default_factory=list)
    need_all: BOOL = at(0, True)
    extra_flag: BOOL = at(2, True)
    max_results: U32 = at(3, 0)
    max_sequences: U64 = at(4, 0)


# Taint requests and results.


@record
class RegisterSlice:
    reg: U64 = 0
    slice: Optional(RangeU8.kind) = None


@record
class TaintedData:
    tainted_registers: Vector(RegisterSlice.kind) = field(default_factory=list)
    tainted_memories: Vector(RangeU64.kind) = field(default_factory=list)


@record
class TaintBuilder:
    tainted_range: RangeU64.kind = RangeU64()
    propagation_direction: U8 = PropagationDirection.error
    tainted_data: Map(TEXT, TaintedData.kind, text_order) = field(default_factory=dict)
    result_granularity: U8 = ResultGranularity.instruction


@record
class TaintQuery:
    type: U8 = TaintQueryType.state
    range: Optional(RangeU64.kind) = None
    resume_at: Optional(U64) = None
    take_n: Optional(U64) = None
    markers: Optional(Vector(U64)) = None
    tainted_date: Optional(TaintedData.kind) = None
    order: U8 = TaintResultOrder.taint_order


@record
class TaintMap:
    tainted_registers: Map(RegisterSlice.kind, Vector(U64), register_slice_order) = field(default_factory=dict)
    tainted_memories: Map(RangeU64.kind, Vector(U64), range_order) = field(default_factory=dict)


@record
class TaintState:
    state_id: U64 = 0
    taint_map: TaintMap.kind = TaintMap()


@record
class TaintDiffValue:
    gained_markers: Vector(U64) = field(default_factory=list)
    lost_markers: Vector(U64) = field(default_factory=list)


@record
class TaintDiff:
    tainted_register_changes: Map(RegisterSlice.kind, TaintDiffValue.kind, register_slice_order) = field(
        default_factory=dict
    )
    tainted_memory_changes: Map(RangeU64.kind, TaintDiffValue.kind, range_order) = field(default_factory=dict)


@record
class TaintChange:
    transition_id: U64 = 0
    taint_diff: TaintDiff.kind = TaintDiff()


@record
class TaintProgress:
    status: U8 = TaintStatus.not_started
    last_known_state: U64 = 0


@record
class TaintWarningState:
    range: RangeU64.kind = RangeU64()
    warnings: Vector(U16) = field(default_factory=list)
