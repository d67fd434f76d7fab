"""Taint classes: what a script builds to start and query a taint, the results that come back,
and the warnings with their codes, texts and filtered lists."""

import pytest

import tormo_api as t
from class_checks import assert_enumeration
from connection_checks import exactly
from docstring_table import docstring_id, method_doc, shown
from tormo_api import (
    BackwardTaintingWarning,
    ForwardTaintingWarning,
    LiftingWarning,
    OptionalMarkerSet,
    OptionalTaintedData,
    OptionalUInt8Range,
    PropagationDirection,
    RegisterSlice,
    ResultGranularity,
    TaintBuilder,
    TaintChange,
    TaintDiff,
    TaintDiffValue,
    TaintedData,
    TaintMap,
    TaintProgress,
    TaintProgressStatus,
    TaintQuery,
    TaintQueryType,
    TaintResultOrder,
    TaintState,
    TaintWarning,
    TaintWarningState,
    UInt8Range,
    UInt64Range,
    vector_of_sequence_node_id,
)
from tormo_api.arch import amd64
from value_fields import check_refused_assignment, made

WRAPPERS = [
    "vector_of_RegisterSlice",
    "map_MarkerName_to_TaintedData",
    "map_RegisterSlice_to_MarkerSet",
    "map_PhysicalMemoryRange_to_MarkerSet",
    "vector_of_TaintState",
    "map_RegisterSlice_to_TaintDiffValue",
    "map_PhysicalMemoryRange_to_TaintDiffValue",
    "vector_of_TaintChange",
    "OptionalMarkerSet",
    "OptionalTaintedData",
    "vector_of_LiftingWarning",
    "vector_of_ForwardAnalysisInformation",
    "vector_of_BackwardAnalysisInformation",
    "vector_of_TaintWarning",
    "vector_of_TaintWarningState",
]
WARNING_TEXT = "warning string message"

DOCSTRINGS = [
    *[(getattr(t, name), None) for name in WRAPPERS],
    (OptionalMarkerSet.value, None),
    (OptionalTaintedData.value, None),
    (PropagationDirection, "Direction of the taint"),
    (ResultGranularity, "Granularity of the taint"),
    (TaintQueryType, "Type of the query"),
    (TaintResultOrder, "Order of taint results"),
    (TaintProgressStatus, "Prograss state of the taint"),
    (LiftingWarning, "Lifting warnings"),
    (ForwardTaintingWarning, "Tainting warning for forward taint"),
    (BackwardTaintingWarning, "Tainting warning for backward taint"),
    (RegisterSlice, "Range of bytes of register"),
    (RegisterSlice.register, "Register of the slice"),
    (RegisterSlice.slice, "Slice range"),
    (TaintedData, "Registers and Memories tainted by the taint"),
    (TaintedData.tainted_registers, "Vector of register slice"),
    (TaintedData.tainted_memories, "Vector of physical memory range"),
    (TaintBuilder, "Data needed to create a taint"),
    (TaintBuilder.tainted_range, "Transition range of the taint"),
    (TaintBuilder.propagation_direction, "taint direction"),
    (TaintBuilder.tainted_data, "Register and memories to taint"),
    (TaintBuilder.result_granularity, "make taint per instruction, block or range"),
    (TaintMap, "Map tainted data to markers"),
    (TaintMap.tainted_registers, "Tainted register slices"),
    (TaintMap.tainted_memories, "Tainted memory ranges"),
    (TaintState, "The TaintMap at a specified state cursor"),
    (TaintState.state_id, "State cursor id of the state"),
    (TaintState.taint_map, "The taint map of the state"),
    (TaintDiffValue, "A set of gained and lost markers for tainted data"),
    (TaintDiffValue.gained_markers, "Marker gained by the tainted date"),
    (TaintDiffValue.lost_markers, "Marker lost by the tainted data"),
    (TaintDiff, "Difference between two TaintMaps"),
    (TaintDiff.tainted_register_changes, "changed registers"),
    (TaintDiff.tainted_memory_changes, "changed memories"),
    (TaintChange, "Taint diff at a specified transition cursor"),
    (TaintChange.transition_id, "Transition cursor id of the chaneg"),
    (TaintChange.taint_diff, "Taint diff"),
    (TaintQuery, "Define a set of constraints to query the taint result"),
    (TaintQuery.type, "Type of query state or change"),
    (TaintQuery.range, "Range of state/transition of the query"),
    (TaintQuery.resume_at, "Resume result at state/transition of the query"),
    (TaintQuery.take_n, "Take only n result from taint results"),
    (TaintQuery.markers, "Get results only for the requested marker"),
    (TaintQuery.tainted_date, "Get results only for the requested tainted data"),
    (TaintQuery.order, "Get results ordered according to order"),
    (TaintProgress, "The progress state of the taint"),
    (TaintProgress.status, "Status of the taint"),
    (TaintProgress.last_known_state, "Last known state handled by the taint"),
    (TaintWarning, "Represent a taint warning"),
    (
        TaintWarning.__init__,
        method_doc(
            (
                "__init__( (object)arg1 [, (int)warning_code=65535]) -> None",
                "Construct a warning from warning code.\n\n@param warning_code : uint16 represent the warning",
            ),
            (
                "__init__( (object)arg1, (LiftingWarning)lifting_warning) -> None",
                "Construct a warning from lifting warning.\n\n@param lifting_warning : lifting warning.\n",
            ),
            (
                "__init__( (object)arg1, (ForwardTaintingWarning)taint_warning) -> None",
                "Construct a warning from forward tainting warning.\n\n@param taint_warning : forward tainting warning.\n",
            ),
            (
                "__init__( (object)arg1, (BackwardTaintingWarning)taint_warning) -> None",
                "Construct a warning from backward tainting warning.\n\n"
                "@param taint_warning : backward tainting warning.\n",
            ),
        ),
    ),
    (TaintWarning.code, "Uint16 code of the warning"),
    (TaintWarning.message, WARNING_TEXT),
    (TaintWarning.__repr__, method_doc(("__repr__( (TaintWarning)arg1) -> str", WARNING_TEXT))),
    (TaintWarning.__str__, method_doc(("__str__( (TaintWarning)arg1) -> str", WARNING_TEXT))),
    (TaintWarningState, "The warnings that occurred during the taint"),
    (TaintWarningState.range, "Transition range where the warnings occurred"),
    (TaintWarningState.warnings, "vector of Warning"),
    (TaintWarningState.lifting_warnings, "Vector of lifting warning occurred in this range during the taint"),
    (
        TaintWarningState.forward_tainting_warnings,
        "Vector of taint warning occurred in this range during the forward taint",
    ),
    (
        TaintWarningState.backward_tainting_warnings,
        "Vector of taint warning occurred in this range during the backward taint",
    ),
]


@pytest.mark.parametrize("documented, docstring", DOCSTRINGS, ids=docstring_id)
def test_docstring(documented, docstring):
    assert shown(documented) == docstring


@pytest.mark.parametrize(
    "enumeration, values",
    [
        (PropagationDirection, [("forward", 0), ("backward", 1), ("error", 2)]),
        (ResultGranularity, [("instruction", 0), ("block", 1), ("range", 2)]),
        (TaintQueryType, [("state", 0), ("change", 1), ("warning", 2), ("slice", 3)]),
        (TaintResultOrder, [("taint_order", 0), ("reverse_taint_order", 1), ("forward", 2), ("backward", 3)]),
        (TaintProgressStatus, [("not_started", 0), ("running", 1), ("canceled", 2), ("finished", 3)]),
        (
            LiftingWarning,
            [
                ("data_layout_consistency_bad_state_pointer_type", 0),
                ("data_layout_consistency_bad_state_type", 1),
                ("data_layout_consistency_state_size_mismatch", 2),
                ("memory_model_bad_fetch_and_add_signature", 3),
                ("memory_model_bad_memory_argument", 4),
                ("memory_model_bad_memory_address_space", 5),
                ("remill_instruction_not_decoded", 6),
                ("remill_instruction_not_lifted", 7),
                ("unsupported_non_instruction", 8),
            ],
        ),
        (ForwardTaintingWarning, [("fpu_access", 0), ("memory_load_misaligned", 1), ("memory_store_misaligned", 2)]),
        (BackwardTaintingWarning, [("fpu_access", 0), ("memory_load_misaligned", 1), ("memory_store_misaligned", 2)]),
    ],
)
def test_enumerations(enumeration, values):
    assert_enumeration(enumeration, values)


def slice_of(register, byte_range=None):
    made_slice = RegisterSlice()
    made_slice.register = register
    if byte_range is not None:
        made_slice.slice.value = made(UInt8Range, begin=byte_range[0], end=byte_range[1])
    return made_slice


def described(register_slice):
    byte_range = register_slice.slice.value
    return (register_slice.register.name, None if byte_range is None else (byte_range.begin, byte_range.end))


def numbers(values):
    made_list = vector_of_sequence_node_id()
    made_list.extend(values)
    return made_list


def warning_state(begin, end, codes):
    state = TaintWarningState()
    state.range.begin, state.range.end = begin, end
    state.warnings.extend(TaintWarning(code) for code in codes)
    return state


@pytest.mark.parametrize(
    "make, read, expected",
    [
        (RegisterSlice, described, ("rax", None)),
        (TaintedData, lambda d: (len(d.tainted_registers), len(d.tainted_memories)), (0, 0)),
        (
            TaintBuilder,
            lambda b: (
                (b.tainted_range.begin, b.tainted_range.end, b.propagation_direction, len(b.tainted_data))
                + (b.result_granularity,)
            ),
            (0, 0, PropagationDirection.error, 0, ResultGranularity.instruction),
        ),
        (TaintMap, lambda m: (len(m.tainted_registers), len(m.tainted_memories)), (0, 0)),
        (TaintState, lambda s: (s.state_id, len(s.taint_map.tainted_registers)), (0, 0)),
        (TaintDiffValue, lambda v: (len(v.gained_markers), len(v.lost_markers)), (0, 0)),
        (TaintDiff, lambda d: (len(d.tainted_register_changes), len(d.tainted_memory_changes)), (0, 0)),
        (TaintChange, lambda c: (c.transition_id, len(c.taint_diff.tainted_memory_changes)), (0, 0)),
        (
            TaintQuery,
            lambda q: (
                (q.type, q.range.value, q.resume_at.value, q.take_n.value, q.markers.value)
                + (q.tainted_date.value, q.order)
            ),
            (TaintQueryType.state, None, None, None, None, None, TaintResultOrder.taint_order),
        ),
        (TaintProgress, lambda p: (p.status, p.last_known_state), (TaintProgressStatus.not_started, 0)),
        (
            TaintWarning,
            lambda w: (w.code, w.message, repr(w), str(w)),
            (65535, "No warning", "No warning", "No warning"),
        ),
        (TaintWarningState, lambda s: (s.range.begin, s.range.end, len(s.warnings)), (0, 0, 0)),
    ],
)
def test_defaults(make, read, expected):
    assert read(make()) == expected


CLASSES = [
    RegisterSlice,
    TaintedData,
    TaintBuilder,
    TaintMap,
    TaintState,
    TaintDiffValue,
    TaintDiff,
    TaintChange,
    TaintQuery,
    TaintProgress,
    TaintWarning,
    TaintWarningState,
]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda cls: cls.__name__)
def test_no_comparison_and_only_warnings_have_a_text_form(cls):
    assert cls.__eq__ is object.__eq__
    assert cls.__hash__ is object.__hash__
    assert (cls.__repr__ is object.__repr__) == (cls is not TaintWarning)
    assert cls() != cls()


@pytest.mark.parametrize("cls", [cls for cls in CLASSES if cls is not TaintWarning], ids=lambda cls: cls.__name__)
def test_only_the_default_constructor(cls):
    with pytest.raises(TypeError):
        cls(0)


# The code each constructor makes.
@pytest.mark.parametrize(
    "arguments, code",
    [
        ((), 0xFFFF),
        ((7,), 7),
        ((0,), 0),
        ((0xFFFE,), 0xFFFE),
        ((True,), 1),
        ({"warning_code": 0x8001}, 0x8001),
        ((LiftingWarning.remill_instruction_not_lifted,), 7),
        ({"lifting_warning": LiftingWarning.unsupported_non_instruction}, 8),
        ((ForwardTaintingWarning.memory_store_misaligned,), 0x8002),
        ((ForwardTaintingWarning.fpu_access,), 0x8000),
        ((BackwardTaintingWarning.fpu_access,), 0xA000),
        ((BackwardTaintingWarning.memory_load_misaligned,), 0xA001),
    ],
)
def test_warning_constructors(arguments, code):
    warning = TaintWarning(**arguments) if isinstance(arguments, dict) else TaintWarning(*arguments)
    assert warning.code == code


@pytest.mark.parametrize(
    "arguments, error",
    [
        ((65536,), OverflowError),
        ((-1,), OverflowError),
        (("7",), TypeError),
        ((7.0,), TypeError),
        ((TaintWarning(),), TypeError),
        ((1, 2), TypeError),
        ({"taint_warning": 3}, TypeError),
    ],
)
def test_warning_constructor_refusals(arguments, error):
    with pytest.raises(error):
        TaintWarning(**arguments) if isinstance(arguments, dict) else TaintWarning(*arguments)


LIFTING_TEXTS = [
    "bad CPU's State pointer type",
    "bad CPU's State type",
    "CPU's State size mismatch",
    "incorrect signature for remill_fetch_and_add",
    "invalid memory argument in intrinsic",
    "incorrect memory address space",
    "unable to decode instruction",
    "unable to lift instruction",
    "unsupported non-instruction type",
]
FORWARD_TEXTS = [
    "X87 FPU access in forward taint analysis",
    "Memory read misalignment in forward taint analysis",
    "Memory write misalignment in forward taint analysis",
]
BACKWARD_TEXTS = [
    "X87 FPU access in backward taint analyis",
    "Memory read misalignment in backward taint analysis",
    "Memory write misalignment in backward taint analysis",
]
LIFTING = list(LiftingWarning.values.values())
FORWARD = list(ForwardTaintingWarning.values.values())
BACKWARD = list(BackwardTaintingWarning.values.values())
SKIP = []
UNKNOWN_LIFTING = "Unknown lifting warning"
UNKNOWN_TAINTING = "Unknown Tainting warning"
UNKNOWN_TYPE = "Unknown taint warning type"

# By code: the message, then what each filtered list of a state holding that one warning gives
# (a list, or the text of the RuntimeError it raises).
WARNING_CODES = [
    *[(code, LIFTING_TEXTS[code], [LIFTING[code]], SKIP, SKIP) for code in range(9)],
    (9, UNKNOWN_LIFTING, UNKNOWN_LIFTING, SKIP, SKIP),
    (0x2003, LIFTING_TEXTS[3], [LIFTING[3]], SKIP, SKIP),  # bits 13-14 ignored
    (0x6008, LIFTING_TEXTS[8], [LIFTING[8]], SKIP, SKIP),
    (0x7FFF, UNKNOWN_LIFTING, UNKNOWN_LIFTING, SKIP, SKIP),
    *[(0x8000 + value, FORWARD_TEXTS[value], SKIP, [FORWARD[value]], SKIP) for value in range(3)],
    (0x8003, UNKNOWN_TAINTING, SKIP, UNKNOWN_TAINTING, SKIP),
    (0x9FFF, UNKNOWN_TAINTING, SKIP, UNKNOWN_TAINTING, SKIP),
    *[(0xA000 + value, BACKWARD_TEXTS[value], SKIP, SKIP, [BACKWARD[value]]) for value in range(3)],
    (0xA003, UNKNOWN_TAINTING, SKIP, SKIP, UNKNOWN_TAINTING),
    (0xBFFF, UNKNOWN_TAINTING, SKIP, SKIP, UNKNOWN_TAINTING),
    (0xC000, UNKNOWN_TYPE, SKIP, UNKNOWN_TYPE, UNKNOWN_TYPE),
    (0xE001, UNKNOWN_TYPE, SKIP, UNKNOWN_TYPE, UNKNOWN_TYPE),
    (0xFFFE, UNKNOWN_TYPE, SKIP, UNKNOWN_TYPE, UNKNOWN_TYPE),
    (0xFFFF, "No warning", SKIP, UNKNOWN_TYPE, UNKNOWN_TYPE),
]


def outcome(read):
    try:
        value = read()
    except RuntimeError as error:
        return str(error)
    return value if isinstance(value, str) else list(value)


@pytest.mark.parametrize(
    "code, message, lifting, forward, backward", WARNING_CODES, ids=[hex(row[0]) for row in WARNING_CODES]
)
def test_warning_code_table(code, message, lifting, forward, backward):
    warning, state = TaintWarning(code), warning_state(0, 0, [code])
    texts = [outcome(lambda: warning.message), outcome(lambda: repr(warning)), outcome(lambda: str(warning))]
    assert texts == [message] * 3
    assert [
        outcome(lambda: state.lifting_warnings),
        outcome(lambda: state.forward_tainting_warnings),
        outcome(lambda: state.backward_tainting_warnings),
    ] == [lifting, forward, backward]


def test_filtered_warnings_keep_order_and_fail_whole():
    state = warning_state(1, 2, [3, 0x8001, 0xA002, 5, 0x8000])
    assert list(state.lifting_warnings) == [
        LiftingWarning.memory_model_bad_fetch_and_add_signature,
        LiftingWarning.memory_model_bad_memory_address_space,
    ]
    assert list(state.forward_tainting_warnings) == [
        ForwardTaintingWarning.memory_load_misaligned,
        ForwardTaintingWarning.fpu_access,
    ]
    assert list(state.backward_tainting_warnings) == [BackwardTaintingWarning.memory_store_misaligned]
    # Each read is a new list: changing it leaves the state alone.
    lifting = state.lifting_warnings
    assert lifting is not state.lifting_warnings
    lifting.append(LiftingWarning.unsupported_non_instruction)
    assert len(state.lifting_warnings) == 2 and len(state.warnings) == 5

    state.warnings.append(TaintWarning())
    assert len(state.lifting_warnings) == 2
    for name in ("forward_tainting_warnings", "backward_tainting_warnings"):
        with pytest.raises(RuntimeError, match=exactly(UNKNOWN_TYPE)):
            getattr(state, name)
    assert [warning.code for warning in state.warnings] == [3, 0x8001, 0xA002, 5, 0x8000, 0xFFFF]


@pytest.mark.parametrize(
    "cls, name, value",
    [
        (TaintDiffValue, "gained_markers", vector_of_sequence_node_id()),
        (TaintDiffValue, "lost_markers", vector_of_sequence_node_id()),
        (TaintDiff, "tainted_register_changes", TaintDiff().tainted_register_changes),
        (TaintDiff, "tainted_memory_changes", TaintDiff().tainted_memory_changes),
        (TaintChange, "transition_id", 1),
        (TaintChange, "taint_diff", TaintDiff()),
        (TaintProgress, "status", TaintProgressStatus.running),
        (TaintProgress, "last_known_state", 1),
        (TaintWarning, "code", 1),
        (TaintWarning, "message", "x"),
        (TaintWarningState, "range", UInt64Range()),
        (TaintWarningState, "warnings", TaintWarningState().warnings),
    ],
)
def test_read_only_properties(cls, name, value):
    check_refused_assignment(cls(), name, value, AttributeError)


@pytest.mark.parametrize("name", ["lifting_warnings", "forward_tainting_warnings", "backward_tainting_warnings"])
def test_filtered_warnings_are_read_only(name):
    state = warning_state(0, 0, [0, 0x8000, 0xA000])
    with pytest.raises(AttributeError):
        setattr(state, name, getattr(state, name))
    assert [warning.code for warning in state.warnings] == [0, 0x8000, 0xA000]


# What a read-only property hands out by reference stays changeable, and changes its owner.
def test_read_only_references_change_their_owner():
    change = TaintChange()
    changes = change.taint_diff.tainted_register_changes
    changes[slice_of(amd64.rbx)] = TaintDiffValue()
    change.taint_diff.tainted_register_changes[slice_of(amd64.rbx)].gained_markers.append(4)
    changes[slice_of(amd64.rbx)].lost_markers.extend([5, 6])
    value = change.taint_diff.tainted_register_changes[slice_of(amd64.rbx)]
    assert (list(value.gained_markers), list(value.lost_markers)) == ([4], [5, 6])

    state = TaintWarningState()
    state.range.end = 9
    state.warnings.append(TaintWarning(2))
    assert (state.range.end, [warning.code for warning in state.warnings]) == (9, [2])


@pytest.mark.parametrize(
    "owner, field, value, error",
    [
        (RegisterSlice(), "register", 0, TypeError),
        (RegisterSlice(), "register", "rbx", TypeError),
        (RegisterSlice(), "slice", UInt8Range(), TypeError),
        (TaintedData(), "tainted_registers", [RegisterSlice()], TypeError),
        (TaintedData(), "tainted_memories", vector_of_sequence_node_id(), TypeError),
        (TaintBuilder(), "propagation_direction", 0, TypeError),
        (TaintBuilder(), "propagation_direction", TaintResultOrder.forward, TypeError),
        (TaintBuilder(), "result_granularity", ResultGranularity.range.real, TypeError),
        (TaintBuilder(), "tainted_range", UInt8Range(), TypeError),
        (TaintBuilder(), "tainted_data", {}, TypeError),
        (TaintState(), "state_id", -1, OverflowError),
        (TaintState(), "taint_map", TaintDiff(), TypeError),
        (TaintQuery(), "type", 1, TypeError),
        (TaintQuery(), "order", PropagationDirection.forward, TypeError),
        (TaintQuery(), "take_n", 10, TypeError),
        (TaintQuery(), "markers", vector_of_sequence_node_id(), TypeError),
        (TaintQuery(), "tainted_date", TaintedData(), TypeError),
    ],
)
def test_refused_assignments_leave_the_field(owner, field, value, error):
    check_refused_assignment(owner, field, value, error)


def test_assignments_copy_into_the_owner():
    builder, data, memory = TaintBuilder(), TaintedData(), UInt64Range()
    memory.end = 0x1000
    data.tainted_memories.append(memory)
    builder.tainted_range = made(UInt64Range, begin=2, end=2**64 - 1)
    builder.propagation_direction = PropagationDirection.backward
    builder.result_granularity = ResultGranularity.block
    builder.tainted_data["m"] = data
    data.tainted_memories[0].end = 1  # the builder holds a copy
    assert (builder.tainted_range.begin, builder.tainted_range.end) == (2, 2**64 - 1)
    assert (builder.propagation_direction, builder.result_granularity) == (
        PropagationDirection.backward,
        ResultGranularity.block,
    )
    assert builder.tainted_data["m"].tainted_memories[0].end == 0x1000

    state = TaintState()
    state.state_id = 2**64 - 1
    state.taint_map = TaintMap()
    assert state.state_id == 2**64 - 1


# The register of a slice is handed out as a copy: the Register class hashes by id, so an
# object kept in a set or dict must not change when the slice gets another register.
def test_register_of_a_slice_is_a_copy():
    register_slice = RegisterSlice()
    kept = register_slice.register
    seen = {kept: "kept"}
    register_slice.register = amd64.rbx
    assert (kept.name, seen[amd64.rax], register_slice.register.name) == ("rax", "kept", "rbx")
    assert register_slice.register is not register_slice.register
    assert register_slice.register == amd64.rbx

    slices = t.vector_of_RegisterSlice()
    slices.append(slice_of(amd64.rcx, (0, 4)))
    element_register = slices[0].register
    slices[0].register = amd64.rdx  # through the element reference: the list changes
    del slices[0]
    assert (element_register.name, len(slices)) == ("rcx", 0)


def test_slice_of_a_register_slice_is_a_reference():
    register_slice = RegisterSlice()
    byte_range = register_slice.slice
    byte_range.value = made(UInt8Range, begin=1, end=255)
    register_slice.slice.value.begin = 2
    assert described(register_slice) == ("rax", (2, 255))
    with pytest.raises(
        ValueError, match=exactly("Wrong type, check the type of the optional you're assigning to with type()")
    ):
        byte_range.value = UInt64Range()
    register_slice.slice = OptionalUInt8Range()
    assert (byte_range.value, described(register_slice)) == (None, ("rax", None))


# Map keys order by register id; within one register, slices with a byte range come first
# (by begin, then end) and the whole register last. Two whole-register keys are one entry.
def test_register_slice_keys_order():
    markers = TaintMap().tainted_registers
    keys = [
        slice_of(amd64.rbx),
        slice_of(amd64.rax),
        slice_of(amd64.rax, (1, 2)),
        slice_of(amd64.rax, (0, 4)),
        slice_of(amd64.rax, (0, 1)),
        slice_of(amd64.rbx, (7, 8)),
    ]
    for number, key in enumerate(keys):
        markers[key] = numbers([number])
    markers[slice_of(amd64.rax)] = numbers([9])
    assert amd64.rax.id < amd64.rbx.id
    assert [(described(entry.key()), list(entry.data())) for entry in markers] == [
        (("rax", (0, 1)), [4]),
        (("rax", (0, 4)), [3]),
        (("rax", (1, 2)), [2]),
        (("rax", None), [9]),
        (("rbx", (7, 8)), [5]),
        (("rbx", None), [0]),
    ]
    assert slice_of(amd64.rbx, (7, 8)) in markers and slice_of(amd64.rbx, (7, 9)) not in markers
    # A key is a copy: changing it cannot reorder the map under its entries.
    key = next(iter(markers)).key()
    key.register = amd64.rcx
    key.slice.value = None
    assert described(next(iter(markers)).key()) == ("rax", (0, 1))


def taint_map(register_markers, memory_markers):
    result = TaintMap()
    for key, values in register_markers:
        result.tainted_registers[key] = numbers(values)
    for (begin, end), values in memory_markers:
        result.tainted_memories[made(UInt64Range, begin=begin, end=end)] = numbers(values)
    return result


def state_of(state_id, register_markers=(), memory_markers=()):
    return made(TaintState, state_id=state_id, taint_map=taint_map(register_markers, memory_markers))


def change_of(gained):
    change = TaintChange()
    change.taint_diff.tainted_memory_changes[UInt64Range()] = TaintDiffValue()
    change.taint_diff.tainted_memory_changes[UInt64Range()].gained_markers.extend(gained)
    return change


# Lists test membership with the value types' own equality (no Python comparison is bound).
@pytest.mark.parametrize(
    "list_name, element, candidate, found",
    [
        ("vector_of_RegisterSlice", slice_of(amd64.rax, (0, 4)), slice_of(amd64.rax, (0, 4)), True),
        ("vector_of_RegisterSlice", slice_of(amd64.rax, (0, 4)), slice_of(amd64.rax, (0, 5)), False),
        ("vector_of_RegisterSlice", slice_of(amd64.rax, (0, 4)), slice_of(amd64.rax), False),
        ("vector_of_RegisterSlice", slice_of(amd64.rax), slice_of(amd64.rbx), False),
        ("vector_of_RegisterSlice", slice_of(amd64.rax), amd64.rax, False),
        ("vector_of_TaintWarning", TaintWarning(7), TaintWarning(LiftingWarning.remill_instruction_not_lifted), True),
        ("vector_of_TaintWarning", TaintWarning(0xA000), TaintWarning(BackwardTaintingWarning.fpu_access), True),
        ("vector_of_TaintWarning", TaintWarning(0x8000), TaintWarning(BackwardTaintingWarning.fpu_access), False),
        ("vector_of_TaintWarning", TaintWarning(7), 7, False),
        ("vector_of_TaintWarningState", warning_state(1, 2, [3, 4]), warning_state(1, 2, [3, 4]), True),
        ("vector_of_TaintWarningState", warning_state(1, 2, [3, 4]), warning_state(1, 2, [4, 3]), False),
        ("vector_of_TaintWarningState", warning_state(1, 2, [3]), warning_state(1, 3, [3]), False),
        ("vector_of_TaintWarningState", warning_state(1, 2, [3]), warning_state(0, 2, [3]), False),
        (
            "vector_of_TaintState",
            state_of(1, [(slice_of(amd64.rax), [1, 2])]),
            state_of(1, [(slice_of(amd64.rax), [1, 2])]),
            True,
        ),
        (
            "vector_of_TaintState",
            state_of(1, [(slice_of(amd64.rax), [1, 2])]),
            state_of(1, [(slice_of(amd64.rax), [2, 1])]),
            False,
        ),
        (
            "vector_of_TaintState",
            state_of(1, [(slice_of(amd64.rax), [1])]),
            state_of(2, [(slice_of(amd64.rax), [1])]),
            False,
        ),
        (
            "vector_of_TaintState",
            state_of(1, memory_markers=[((0, 8), [1])]),
            state_of(1, memory_markers=[((0, 9), [1])]),
            False,
        ),
        ("vector_of_TaintState", state_of(1), state_of(1, memory_markers=[((0, 8), [])]), False),
        ("vector_of_TaintChange", change_of([1]), change_of([1]), True),
        ("vector_of_TaintChange", change_of([1]), change_of([2]), False),
        ("vector_of_TaintChange", change_of([1]), TaintChange(), False),
        (
            "vector_of_LiftingWarning",
            LiftingWarning.remill_instruction_not_lifted,
            LiftingWarning.remill_instruction_not_lifted,
            True,
        ),
        ("vector_of_LiftingWarning", LiftingWarning.remill_instruction_not_lifted, 7, False),
        (
            "vector_of_ForwardAnalysisInformation",
            ForwardTaintingWarning.fpu_access,
            BackwardTaintingWarning.fpu_access,
            False,
        ),
        (
            "vector_of_BackwardAnalysisInformation",
            BackwardTaintingWarning.fpu_access,
            BackwardTaintingWarning.fpu_access,
            True,
        ),
    ],
)
def test_list_membership(list_name, element, candidate, found):
    values = getattr(t, list_name)()
    values.append(element)
    assert (candidate in values) is found


def test_query_optionals_change_the_query():
    query = TaintQuery()
    query.take_n.value = 10
    assert query.take_n.value == 10
    query.take_n.value = None
    assert query.take_n.value is None
    query.resume_at.value = 2**64 - 1
    query.range.value = made(UInt64Range, begin=3, end=4)
    query.range.value.end = 5
    assert (query.resume_at.value, query.range.value.begin, query.range.value.end) == (2**64 - 1, 3, 5)

    query.markers.value = numbers([1])
    markers = query.markers.value
    markers.append(2)
    query.tainted_date.value = TaintedData()
    query.tainted_date.value.tainted_registers.append(slice_of(amd64.rcx))
    assert (list(query.markers.value), described(query.tainted_date.value.tainted_registers[0])) == (
        [1, 2],
        ("rcx", None),
    )

    # Compared by content: each access makes a new object, which need not lie where the last did.
    for optional, refused, content in (
        (query.markers, [1], list),
        (query.tainted_date, TaintBuilder(), lambda data: [described(r) for r in data.tainted_registers]),
        (query.take_n, "1", lambda n: n),
    ):
        before = content(optional.value)
        with pytest.raises(ValueError, match="^Wrong type"):
            optional.value = refused
        assert content(optional.value) == before
    with pytest.raises(OverflowError):
        query.take_n.value = -1

    query.markers.value = None
    with pytest.raises(RuntimeError):
        len(markers)
    query.type, query.order = TaintQueryType.slice, TaintResultOrder.backward
    assert (query.type, query.order) == (TaintQueryType.slice, TaintResultOrder.backward)


# Nested taint structures edited through their owners and through references kept into them,
# in every order of the edits. Each reference then follows its part, keeps a copy of a part
# removed through its container, or raises; the owner stays whole. Run in a child interpreter:
# a reference into freed storage would end it.
NESTED_COMMON = """
import gc, itertools
import tormo_api as t
from tormo_api import *
from tormo_api.arch import amd64

ERRORS = (IndexError, KeyError, RuntimeError)


def look(value):
    name = type(value).__name__
    if value is None or isinstance(value, (int, str)):
        return value
    if name == "Register":
        return value.name
    if name.startswith("Optional"):
        return look(value.value)
    if name.endswith("_entry"):
        return (look(value.key()), look(value.data()))
    if hasattr(value, "__len__"):
        return [look(item) for item in value]
    fields = [field for field in dir(value) if not field.startswith("_")]
    return tuple(look(getattr(value, field)) for field in fields if not callable(getattr(value, field)))


def attempt(action):
    try:
        return look(action())
    except ERRORS as error:
        return type(error).__name__


def failure(action):
    try:
        look(action())
    except ERRORS as error:
        return type(error).__name__
    return None


def slice_of(register, begin=None, end=None):
    made = RegisterSlice()
    made.register = register
    if begin is not None:
        byte_range = UInt8Range()
        byte_range.begin, byte_range.end = begin, end
        made.slice.value = byte_range
    return made


def data_of(*slices):
    data = TaintedData()
    data.tainted_registers.extend(slices)
    memory = UInt64Range()
    memory.end = 0x1000
    data.tainted_memories.append(memory)
    return data


def numbers(*values):
    made = vector_of_sequence_node_id()
    made.extend(values)
    return made
"""

NESTED_ALL_ORDERS = """
errors = set()
orders = 0
for order in itertools.permutations(EDITS):
    owner = build()
    kept = take(owner)
    for name in order:
        errors.add(failure(lambda: EDITS[name](owner, kept)))
        errors.update(failure(lambda: reference) for reference in kept.values())
        look(owner)
    orders += 1
    del owner, kept
gc.collect()
print(orders, sorted(error for error in errors if error is not None))
"""

BUILDER = """
def build():
    builder = TaintBuilder()
    builder.tainted_data["m"] = data_of(slice_of(amd64.rax, 0, 4), slice_of(amd64.rbx))
    builder.tainted_data["n"] = data_of(slice_of(amd64.rcx, 1, 2))
    return builder


def take(builder):
    data = builder.tainted_data["m"]
    first = data.tainted_registers[0]
    return {"data": data, "registers": data.tainted_registers, "first": first, "second": data.tainted_registers[1],
            "optional": first.slice, "byte_range": first.slice.value, "memory": data.tainted_memories[0],
            "entry": next(iter(builder.tainted_data))}


EDITS = {
    "del marker": lambda b, k: b.tainted_data.__delitem__("m"),
    "replace map": lambda b, k: setattr(b, "tainted_data", getattr(t, "map_MarkerName_to_TaintedData")()),
    "del first register": lambda b, k: k["registers"].__delitem__(0),
    "grow registers": lambda b, k: k["registers"].extend([RegisterSlice()] * 20),
    "empty slice": lambda b, k: setattr(k["optional"], "value", None),
    "write range": lambda b, k: setattr(k["byte_range"], "end", 9),
}
"""

QUERY = """
def build():
    query = TaintQuery()
    query.markers.value = numbers(1, 2, 3)
    query.tainted_date.value = data_of(slice_of(amd64.rax, 0, 4), slice_of(amd64.rbx))
    query.range.value = UInt64Range()
    return query


def take(query):
    data = query.tainted_date.value
    return {"markers": query.markers.value, "data": data, "registers": data.tainted_registers,
            "first": data.tainted_registers[0], "byte_range": data.tainted_registers[0].slice.value,
            "range": query.range.value}


EDITS = {
    "empty data": lambda q, k: setattr(q.tainted_date, "value", None),
    "new data optional": lambda q, k: setattr(q, "tainted_date", OptionalTaintedData()),
    "refill data": lambda q, k: setattr(q.tainted_date, "value", data_of(slice_of(amd64.rcx))),
    "del first register": lambda q, k: k["registers"].__delitem__(0),
    "empty markers": lambda q, k: setattr(q.markers, "value", None),
    "append marker": lambda q, k: k["markers"].append(4),
}
"""

STATES = """
def build():
    states = vector_of_TaintState()
    for state_id in range(2):
        state = TaintState()
        state.state_id = state_id
        state.taint_map.tainted_registers[slice_of(amd64.rax)] = numbers(state_id)
        state.taint_map.tainted_memories[UInt64Range()] = numbers(state_id, state_id)
        states.append(state)
    return states


def take(states):
    return {"state": states[0], "map": states[0].taint_map,
            "markers": states[0].taint_map.tainted_registers[slice_of(amd64.rax)],
            "entry": next(iter(states[1].taint_map.tainted_memories)), "second": states[1]}


EDITS = {
    "del first state": lambda s, k: s.__delitem__(0),
    "grow states": lambda s, k: s.extend([TaintState()] * 20),
    "new map": lambda s, k: setattr(s[0], "taint_map", TaintMap()),
    "del register key": lambda s, k: s[0].taint_map.tainted_registers.__delitem__(slice_of(amd64.rax)),
    "append marker": lambda s, k: k["markers"].append(7),
    "clear states": lambda s, k: s.__setitem__(slice(None), []),
}
"""

CHANGES = """
def build():
    changes = vector_of_TaintChange()
    for gained in range(2):
        change = TaintChange()
        diff = change.taint_diff.tainted_register_changes
        diff[slice_of(amd64.rax, 0, 1)] = TaintDiffValue()
        diff[slice_of(amd64.rax, 0, 1)].gained_markers.append(gained)
        change.taint_diff.tainted_memory_changes[UInt64Range()] = TaintDiffValue()
        changes.append(change)
    return changes


def take(changes):
    value = changes[0].taint_diff.tainted_register_changes[slice_of(amd64.rax, 0, 1)]
    return {"diff": changes[0].taint_diff, "value": value, "gained": value.gained_markers,
            "lost": changes[1].taint_diff.tainted_memory_changes[UInt64Range()].lost_markers,
            "entry": next(iter(changes[0].taint_diff.tainted_register_changes))}


EDITS = {
    "del first change": lambda c, k: c.__delitem__(0),
    "grow changes": lambda c, k: c.extend([TaintChange()] * 20),
    "replace first change": lambda c, k: c.__setitem__(0, TaintChange()),
    "del register key": lambda c, k: k["diff"].tainted_register_changes.__delitem__(slice_of(amd64.rax, 0, 1)),
    "append gained": lambda c, k: k["gained"].append(7),
    "extend lost": lambda c, k: k["lost"].extend([8, 9]),
}
"""


# The errors the references raise: KeyError once their map entry is gone, IndexError once their
# list is shorter, RuntimeError once their optional is empty.
@pytest.mark.parametrize(
    "structure, errors",
    [
        (BUILDER, ["KeyError", "RuntimeError"]),
        (QUERY, ["RuntimeError"]),
        (STATES, ["IndexError", "KeyError"]),
        (CHANGES, ["KeyError"]),
    ],
    ids=["builder", "query", "states", "changes"],
)
def test_nested_edits_in_every_order(child_python, structure, errors):
    out = child_python(NESTED_COMMON + structure + NESTED_ALL_ORDERS)
    assert out.split(" ", 1) == ["720", f"{errors}\n"]


# What a kept reference reads after one edit of its owners.
NESTED_CASES = """
builder = build_builder()
second = builder.tainted_data["m"].tainted_registers[1]
del builder.tainted_data["m"].tainted_registers[0]  # the element moves to index 0
print(look(second), builder.tainted_data["m"].tainted_registers[0] is second)

builder = build_builder()
byte_range = builder.tainted_data["m"].tainted_registers[0].slice.value
del builder.tainted_data["m"]  # removed through its map: a copy of its own
byte_range.begin = 2
print(look(byte_range), "m" in builder.tainted_data)

memory = builder.tainted_data["n"].tainted_memories[0]
builder.tainted_data = getattr(t, "map_MarkerName_to_TaintedData")()  # replaced through the owner
print(attempt(lambda: memory))

query = TaintQuery()
query.tainted_date.value = data_of(slice_of(amd64.rax))
registers = query.tainted_date.value.tainted_registers
query.tainted_date.value = None
print(attempt(lambda: registers))
query.tainted_date.value = data_of(slice_of(amd64.rcx), slice_of(amd64.rdx))
print(attempt(lambda: registers))

states = vector_of_TaintState()
for state_id in range(3):
    state = TaintState()
    state.state_id = state_id
    state.taint_map.tainted_registers[slice_of(amd64.rax)] = numbers(state_id)
    states.append(state)
markers = states[2].taint_map.tainted_registers[slice_of(amd64.rax)]
del states[0]
markers.append(9)
print(look(states[1].taint_map.tainted_registers[slice_of(amd64.rax)]), look(markers))
"""


def test_kept_references_after_an_edit(child_python):
    builder = BUILDER.replace("def build(", "def build_builder(")
    out = child_python(NESTED_COMMON + builder + NESTED_CASES)
    assert out.splitlines() == [
        "('rbx', None) True",
        "(2, 4) False",
        "KeyError",
        "RuntimeError",
        "[('rcx', None), ('rdx', None)]",
        "[2, 9] [2, 9]",
    ]
