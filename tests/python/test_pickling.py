"""Values that travel: pickle (every protocol) and copy.copy / copy.deepcopy of the
module's values, lists, maps and optionals; enumerations by name; the refusals; malformed
states."""

import base64
import copy
import gc
import itertools
import os
import pickle
import sys

import pytest

import classic_calls
import tormo_api as t
from standin import recording as rec
from value_fields import made

PROTOCOLS = range(pickle.HIGHEST_PROTOCOL + 1)

# Every way a value leaves and comes back: through each pickle protocol, and both copies.
WAYS = [(f"pickle{protocol}", lambda value, p=protocol: pickle.loads(pickle.dumps(value, p))) for protocol in PROTOCOLS]
WAYS += [("copy", copy.copy), ("deepcopy", copy.deepcopy)]


def fields(value):
    """Everything Python sees of a value, down through its fields, elements and entries."""
    cls = type(value)
    if cls is t.Register:
        return ("Register", value.id)
    if isinstance(value, int) and cls.__module__ == "tormo_api":
        return (cls.__name__, repr(value))
    if cls.__module__ != "tormo_api":
        return value
    if cls.__name__.startswith("Optional"):
        return ("optional", fields(value.value))
    if hasattr(cls, "__len__"):
        return [
            (fields(item.key()), fields(item.data())) if type(item).__name__.endswith("_entry") else fields(item)
            for item in value
        ]
    return {name: fields(getattr(value, name)) for name, member in vars(cls).items() if isinstance(member, property)}


def assigned(value, **fields):
    """value with the given fields assigned one after the other."""
    for name, field in fields.items():
        setattr(value, name, field)
    return value


def listed(cls, items):
    made_list = cls()
    made_list.extend(items)
    return made_list


def mapped(cls, entries):
    made_map = cls()
    for key, value in entries:
        made_map[key] = value
    return made_map


def point():
    return t.execution_point("run", 5, 3)


def virtual():
    return t.VirtualAddress(t.SegmentRegister.fs, 0x10)


def physical():
    return t.PhysicalAddress(0x2000)


def access():
    return made(
        t.memory_access,
        run_id=1,
        timestamp=2,
        instruction_index=3,
        logical=virtual(),
        physical=physical(),
        size=4,
        tsc=5,
        content=6,
    )


def u64_range(begin=2**40, end=2**64 - 1):
    return made(t.UInt64Range, begin=begin, end=end)


def resume_key():
    return made(t.StringsResumeKey, transition_id=7, row_id=8, valid=True)


def mini_sequence():
    return made(t.mini_sequence, address=virtual(), size=9, annotations=listed(t.vector_of_std_string, ["a", "b"]))


def sequence_in_run():
    infos = mapped(getattr(t, "map_int_to_std::string"), [(-1, "x"), (4, "y")])
    return made(
        t.sequence_in_run,
        run_id=2,
        index=3,
        sequence=mini_sequence(),
        trace_infos=infos,
        has_bug=True,
        children_have_bugs=True,
    )


def symbolic():
    return assigned(
        t.symbolic("eax", 4), content="c", physical_address=physical(), type=t.symbolic_type.memory, read_only=True
    )


def running_context():
    context = t.running_context()
    context.numeric_registers["rax"] = made(
        t.numeric_register, type=t.symbolic_type.integer, value=0x1234, str_format="x", defined=True
    )
    context.float_registers["st0"] = made(t.float_register, value="\x01\x02", str_format="f", defined=True)
    context.vector_registers["xmm0"] = made(t.vector_register, value="\x03" * 16, str_format="v", defined=True)
    context.register_ids["rax"] = 0
    context.register_categories["rax"] = t.register_category.general_purpose
    context.memory_pages.append(
        made(
            t.memory_page_chunk,
            logical_address=virtual(),
            physical_address=physical(),
            bytes=listed(t.vector_of_unsigned_char, [0, 255, 7]),
            paged=True,
            size=3,
        )
    )
    return context


def mapped_binary():
    areas = listed(t.vector_of_MappedMemoryArea, [made(t.MappedMemoryArea, begin=0x1000, size=0x100)])
    return made(t.MappedBinary, binary_id="libc", base_address=0x1000, memory_areas=areas)


def symbol():
    return made(t.Symbol, valid=True, source_name="main.c", rva=0x40, name="main", prototype="int main()")


def described_os():
    described = made(t.Os, family=t.OsFamily.Linux, archi=t.OsArchi.AArch64)
    described.version.value = made(t.OsVersionStruct, version=t.OsVersion.Windows11)
    kernel = made(t.KernelVersion, major=6, minor=1, version_string="6.1.0")
    kernel.patch.value = 7
    described.kernel_version.value = kernel
    return described


def frame_start():
    start = made(t.StackFrameStartEvent, id=1, stack_id=2, type=t.StackFrameStartType.Interrupt)
    start.transition_id.value = 10
    start.trampoline_transition_id.value = 11
    return start


def frame():
    end = made(t.StackFrameEndEvent, frame_start_id=1, stack_id=2, type=t.StackFrameEndType.AfterTrace)
    end.transition_id.value = 20
    found = made(
        t.StackFrame, first_context_id=3, last_context_id=4, first_executed_context_id=5, start=frame_start(), end=end
    )
    found.parent_frame_start_id.value = 0
    return found


def enter_leave():
    return made(t.StackEnterLeaveEvent, id=3, stack_id=4, transition_id=5)


def children_result():
    result = made(t.StackChildrenResult, frames=listed(t.vector_of_StackFrame, [frame()]))
    result.next_cursor.value = 13
    return result


def register_slice():
    made_slice = made(t.RegisterSlice, register=t.arch.amd64.rcx)
    made_slice.slice.value = made(t.UInt8Range, begin=1, end=3)
    return made_slice


def tainted_data():
    return made(
        t.TaintedData,
        tainted_registers=listed(t.vector_of_RegisterSlice, [register_slice()]),
        tainted_memories=listed(t.vector_of_UInt64Range, [u64_range(0x1000, 0x1008)]),
    )


def taint_map():
    markers = listed(t.vector_of_sequence_node_id, [1, 2])
    registers = mapped(t.map_RegisterSlice_to_MarkerSet, [(register_slice(), markers)])
    memories = mapped(t.map_PhysicalMemoryRange_to_MarkerSet, [(u64_range(1, 2), markers)])
    return made(t.TaintMap, tainted_registers=registers, tainted_memories=memories)


def taint_diff():
    change = t.TaintDiffValue()
    change.gained_markers.append(1)
    change.lost_markers.extend([2, 3])
    diff = t.TaintDiff()
    diff.tainted_register_changes[register_slice()] = change
    diff.tainted_memory_changes[u64_range(4, 8)] = change
    return diff


def taint_change():
    change = varied(t.TaintChange)
    change.taint_diff.tainted_memory_changes[u64_range(4, 8)] = t.TaintDiffValue()
    return change


def taint_query():
    query = made(t.TaintQuery, type=t.TaintQueryType.change, order=t.TaintResultOrder.backward)
    query.range.value = u64_range(1, 9)
    query.take_n.value = 4
    query.markers.value = listed(t.vector_of_sequence_node_id, [5])
    query.tainted_date.value = tainted_data()
    query.resume_at.value = 12
    return query


def taint_warnings():
    state = t.TaintWarningState()
    state.range.begin, state.range.end = 3, 9
    state.warnings.extend(
        [
            t.TaintWarning(t.LiftingWarning.remill_instruction_not_lifted),
            t.TaintWarning(t.ForwardTaintingWarning.fpu_access),
            t.TaintWarning(t.BackwardTaintingWarning.memory_store_misaligned),
        ]
    )
    return state


def prototype_type():
    return made(t.Type, name="size_t", canonical="unsigned long", size=8)


def function():
    argument = made(t.Argument, name="n", type=prototype_type())
    return made(
        t.Function,
        name="f",
        result=prototype_type(),
        arguments=listed(getattr(t, "vector_of_prototypes::Argument"), [argument]),
    )


def type_description():
    inner = made(t.MaybeTypeDescription, kind=t.TypeDescriptionKind.u32_kind, size=4, name="u32")
    field = made(t.MaybeField, type=inner, name="x", offset=4, bitfield_position=1, bitfield_length=3, item_value=9)
    return made(
        t.MaybeTypeDescription,
        kind=t.TypeDescriptionKind.struct_kind,
        size=8,
        name="s",
        mangled_name="1s",
        fields=listed(t.vector_of_MaybeField, [field]),
        error_msg="none",
    )


def varied(cls):
    """A value of cls restored from its default's state with every bool, number and string
    changed, each number and string to one of its own: read-only fields included, which only
    a state (or the server) sets. Lists and optionals stay empty."""
    numbers = itertools.count(1)

    def vary(item):
        if isinstance(item, bool):
            return not item
        if isinstance(item, int):
            return next(numbers)
        if isinstance(item, bytes):
            return b"v%d" % next(numbers)
        if isinstance(item, tuple):
            return tuple(vary(part) for part in item)
        return item

    value = cls()
    value.__setstate__((vary(value.__getstate__()[0]), None))
    return value


def with_virtual_address(event):
    event.virtual_address.value = virtual()
    return event


def search_event():
    """A search event with its optional fields set (the server sets those of its kind only)."""
    event = with_virtual_address(varied(t.SearchEvent))
    for number, name in enumerate(("start_address", "access_offset", "access_size"), 0x100):
        getattr(event, name).value = number
    return event


MARKER = "m:{rax[1:3], [phy:0x1000;8], rbx, [0x23:0x10;2]}"

# One row per value class, each field away from its default where Python can set it, then a
# list, a map and an optional.
VALUES = [
    lambda: made(t.UInt8Range, begin=3, end=250),
    u64_range,
    lambda: made(t.MemoryHistoryResumeKey, has_row_id=True, transition_id=7, row_id=9),
    lambda: made(
        t.MemoryHistoryQuery,
        take=5,
        direction=t.QueryDirection.Descending,
        starting_point=made(t.MemoryHistoryResumeKey, has_row_id=True, row_id=2),
    ),
    lambda: made(
        t.MemoryHistoryResult,
        results=listed(t.vector_of_memory_access, [access(), access()]),
        resume_key=made(t.MemoryHistoryResumeKey, transition_id=3),
    ),
    lambda: made(t.PhysicalAddressRange, begin=physical(), end=t.PhysicalAddress(0x3000)),
    lambda: made(t.log, message="m", type=t.level_type.warning, location=point()),
    lambda: t.TransitionRange(3, 8),
    lambda: made(t.String, id=4, data="text", first_access=1, last_access=9, address=virtual(), size=4, is_utf16=True),
    resume_key,
    lambda: t.StringsContainQuery("abc", 5, resume_key()),
    lambda: t.StringsRangeQuery(t.TransitionRange(1, 9), 5, resume_key()),
    lambda: made(
        t.StringsResult, strings=listed(t.vector_of_String, [made(t.String, data="s")]), resume_key=resume_key()
    ),
    lambda: made(
        t.dereferenced_string_access,
        unique_id=3,
        sequences=listed(t.vector_of_sequence_node_id, [1, 2]),
        physical_addresses=listed(t.vector_of_PhysicalAddress, [physical()]),
        linear_addresses=listed(t.vector_of_VirtualAddress, [virtual()]),
        sizes=listed(t.vector_of_sequence_node_id, [4]),
        is_write=listed(t.vector_of_unsigned_char, [1]),
    ),
    lambda: made(
        t.framebuffer_information, width=640, height=480, bpp=4, line_size=2560, total_size=1228800, address=physical()
    ),
    lambda: made(t.scenario_item, validation_point=point(), index=2, tsc=99, content="c"),
    lambda: assigned(virtual(), segment_index=0x2B),
    lambda: t.VirtualAddress(0x33, 0x8),
    physical,
    lambda: t.logical_address_range(3, 0x10, 0x20),
    lambda: made(
        t.criterion,
        type=t.criterion_type.address,
        effect=t.criterion_effect.invert_match,
        pattern="p",
        accuracy=t.criterion_accuracy.regexp,
        case_sensitive=True,
        address=0x400,
    ),
    lambda: assigned(
        t.search_request(listed(t.vector_of_criterion, [made(t.criterion, pattern="q")]), False),
        max_results=4,
        max_sequences=5,
    ),
    lambda: made(t.search_item, transition_id=1, pc=2, asid=3),
    lambda: made(
        t.search_result,
        content=listed(t.vector_of_search_item, [made(t.search_item, pc=4)]),
        remaining_range=t.execution_range("run", 4, 2, 1),
    ),
    running_context,
    lambda: made(t.running_context_range, before=running_context(), after=running_context()),
    lambda: made(
        t.symbolic_context,
        registers=listed(t.vector_of_symbolic, [symbolic()]),
        memories=listed(t.vector_of_symbolic, [t.symbolic(physical(), 2)]),
    ),
    lambda: made(t.memory_range, description="d", physical_address=physical(), length=4),
    lambda: made(t.port_range, description="p", port=0x60, length=2),
    access,
    point,
    lambda: t.execution_range("run", 5, 4, 2),
    lambda: made(t.numeric_register, type=t.symbolic_type.integer, value=2**64 - 1, str_format="x", defined=True),
    lambda: made(t.float_register, value="\x01\x02", str_format="f", defined=True),
    lambda: made(t.vector_register, value="\x03" * 16, str_format="v", defined=True),
    lambda: made(
        t.memory_page_chunk,
        logical_address=virtual(),
        physical_address=physical(),
        bytes=listed(t.vector_of_unsigned_char, [0, 255]),
        paged=True,
        size=2,
    ),
    lambda: made(
        t.sequence_instructions,
        sequence=sequence_in_run(),
        instructions=listed(t.vector_of_instruction, [made(t.instruction, mnemonic="nop")]),
    ),
    mini_sequence,
    lambda: made(
        t.instruction,
        exception="e",
        offset=3,
        prefixes="lock",
        mnemonic="mov",
        operands=listed(t.vector_of_std_string, ["rax", "rbx"]),
        raw_instruction=listed(t.vector_of_unsigned_char, [0x48, 0x89]),
    ),
    sequence_in_run,
    symbolic,
    lambda: made(
        t.Context,
        asid=0x1000,
        registers=mapped(
            getattr(t, "map_arch::Register_to_std::vector<byte>"),
            [(t.arch.amd64.rax, listed(t.vector_of_unsigned_char, [1, 2]))],
        ),
    ),
    lambda: made(t.PhysicalMemoryRegion, begin=0x1000, size=0x10),
    lambda: made(t.OsVersionStruct, version=t.OsVersion.Windows8_1),
    lambda: described_os().kernel_version.value,
    described_os,
    lambda: made(t.Thread, valid=True, tid=4, pid=5),
    lambda: made(t.Process, valid=True, asid=0x1000, ppid=1, pid=2, name="init"),
    lambda: made(t.MappedMemoryArea, begin=0x1000, size=0x100),
    mapped_binary,
    lambda: made(t.Binary, path="/bin/sh"),
    symbol,
    lambda: made(t.SymbolContext, valid=True, binary=mapped_binary(), symbol=symbol(), rva=0x44),
    frame_start,
    lambda: frame().end,
    enter_leave,
    frame,
    lambda: made(t.StackEvent, kind=t.StackEventKind.StackLeave, frame=frame(), stack_event=enter_leave()),
    children_result,
    register_slice,
    tainted_data,
    lambda: made(
        t.TaintBuilder,
        tainted_range=u64_range(1, 2),
        propagation_direction=t.PropagationDirection.backward,
        tainted_data=mapped(t.map_MarkerName_to_TaintedData, [("m", tainted_data())]),
        result_granularity=t.ResultGranularity.range,
    ),
    taint_map,
    lambda: made(t.TaintState, state_id=4, taint_map=taint_map()),
    lambda: taint_diff().tainted_memory_changes[u64_range(4, 8)],
    taint_diff,
    taint_change,
    taint_query,
    lambda: varied(t.TaintProgress),
    lambda: t.TaintWarning(t.BackwardTaintingWarning.memory_store_misaligned),
    taint_warnings,
    prototype_type,
    lambda: function().arguments[0],
    function,
    lambda: made(
        t.ParsedTranslationUnit,
        functions=listed(getattr(t, "vector_of_prototypes::Function"), [function()]),
        unknown_types=listed(t.vector_of_std_string, ["T"]),
        diagnostics=listed(t.vector_of_std_string, ["warning"]),
    ),
    lambda: with_virtual_address(varied(t.NewEvent)),
    lambda: with_virtual_address(varied(t.FirstAccessEvent)),
    lambda: with_virtual_address(varied(t.AccessEvent)),
    lambda: with_virtual_address(varied(t.DelEvent)),
    search_event,
    lambda: with_virtual_address(varied(t.MemoryAccess)),
    lambda: varied(t.TransitionData),
    lambda: varied(t.FilterRange),
    lambda: made(t.Breakpoint, id=3, addr=0x401000),
    lambda: made(t.OpenTypeResult, kind=t.OpenTypeResultKind.timeout, error_msg="late"),
    lambda: type_description().fields[0],
    type_description,
    lambda: t.arch.amd64.rbx,
    lambda: t.arch.AArch64.x3,
    lambda: t.taint_parse_marker(MARKER).parser_tainted_data.parser_tainted_registers[0],
    lambda: varied(t.ParserMemoryRange),
    lambda: t.taint_parse_marker(MARKER).parser_tainted_data,
    lambda: t.taint_parse_marker(MARKER),
    lambda: made(t.Session, name="s", subscriber_count=2),
    lambda: assigned(varied(t.Bookmark), transition_id=4, description="here"),
    lambda: varied(t.ServerSummary),
    lambda: listed(t.vector_of_execution_point, [point(), t.execution_point(7, 1)]),
    lambda: mapped(t.map_MarkerName_to_TaintedData, [("a", tainted_data()), ("b", t.TaintedData())]),
    lambda: described_os().kernel_version,
]


def value_id(row, make):
    """The class of the value that a row makes; the row's number when it cannot be made (a
    class that lost its state), which the row's own test then shows."""
    try:
        return type(make()).__name__
    except Exception:
        return f"row {row}"


VALUE_IDS = [value_id(row, make) for row, make in enumerate(VALUES)]


# Properties computed from a field that only one of them shows true.
ACCESS_KINDS = {"read", "write", "allocation", "free", "execution"}


def fields_at_default(value):
    """The properties of value that read as those of a new value of its class: a field that
    the state drops or swaps would come back unseen."""
    cls = type(value)
    if cls is t.Register:
        return []
    default = cls()
    if hasattr(cls, "__len__"):
        return ["items"] if len(value) == 0 else []
    return [
        name
        for name, member in vars(cls).items()
        if isinstance(member, property)
        and not (cls is t.memory_access and name in ACCESS_KINDS)
        and fields(getattr(value, name)) == fields(getattr(default, name))
    ]


@pytest.mark.parametrize("way", [way for _, way in WAYS], ids=[name for name, _ in WAYS])
@pytest.mark.parametrize("make", VALUES, ids=VALUE_IDS)
def test_a_value_comes_back_with_every_field(make, way):
    original = make()
    assert fields_at_default(original) == []
    back = way(original)
    assert type(back) is type(original) and back is not original
    assert fields(back) == fields(original)
    if type(original).__eq__ is not object.__eq__ and not hasattr(type(original), "__len__"):
        assert back == original


def module_classes():
    return [
        cls
        for name, cls in vars(t).items()
        if isinstance(cls, type)
        and cls.__module__ == "tormo_api"
        and not issubclass(cls, (int, BaseException))
        and not name.endswith("_entry")
    ]


# What stands for something live, or is the register model's own static data, is no value.
NOT_VALUES = {t.tormo_connection, t.RegisterNode, t.iterator_of_RegisterNode, t.TableStream}


def test_the_table_has_a_row_for_every_value_class():
    covered = {type(make()) for make in VALUES}
    missing = [cls.__name__ for cls in module_classes() if cls not in covered | NOT_VALUES]
    # The list, map and optional classes are one mechanism over their element classes,
    # each of which has its row.
    assert [name for name in missing if not name.startswith(("vector_of_", "map_", "Optional"))] == []


@pytest.mark.parametrize(
    "cls", [cls for cls in module_classes() if cls not in NOT_VALUES | {t.Register}], ids=lambda cls: cls.__name__
)
def test_every_class_pickles_and_copies_its_default(cls):
    original = cls()
    for name, way in WAYS:
        assert fields(way(original)) == fields(original), name


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_a_reference_pickles_as_the_value_it_designates(protocol):
    points = listed(t.vector_of_execution_point, [point(), t.execution_point(9, 2)])
    binary = mapped_binary()
    for reference in (points[1], access().logical, binary.memory_areas[0], taint_map().tainted_registers):
        back = pickle.loads(pickle.dumps(reference, protocol))
        assert type(back) is type(reference) and fields(back) == fields(reference)
    back = pickle.loads(pickle.dumps(points[1], protocol))
    points[1].instruction_index = 7
    assert back == t.execution_point(9, 2)


def test_a_reference_pickles_what_it_designates_now():
    # An element removed from its list keeps its value, and pickles as that.
    kept = listed(t.vector_of_execution_point, [point()])
    removed = kept[0]
    del kept[:]
    assert pickle.loads(pickle.dumps(removed)) == point()
    # An element of a list that its owner no longer holds is gone: it refuses, as a read does.
    holder = made(t.MemoryHistoryResult, results=listed(t.vector_of_memory_access, [access()]))
    first = holder.results[0]
    holder.results = t.vector_of_memory_access()
    with pytest.raises(IndexError):
        pickle.dumps(first)


# A copy is changed through its parts; the original is not.
SHARING = [
    (lambda: listed(t.vector_of_execution_point, [point()]), lambda c: setattr(c[0], "instruction_index", 9)),
    (mapped_binary, lambda c: c.memory_areas.append(t.MappedMemoryArea())),
    (lambda: made(t.SymbolContext, binary=mapped_binary()), lambda c: setattr(c.binary.memory_areas[0], "size", 1)),
    (taint_map, lambda c: c.tainted_registers[register_slice()].append(9)),
    (described_os, lambda c: setattr(c.kernel_version.value, "major", 1)),
    (virtual, lambda c: c.__iadd__(4)),
    (running_context, lambda c: c.memory_pages[0].bytes.append(1)),
]


@pytest.mark.parametrize("make, change", SHARING, ids=lambda item: getattr(item, "__name__", None))
@pytest.mark.parametrize("way", [copy.copy, copy.deepcopy, pickle.loads], ids=["copy", "deepcopy", "pickle"])
def test_a_copy_shares_nothing_with_its_original(make, change, way):
    original = make()
    before = fields(original)
    duplicate = way(pickle.dumps(original)) if way is pickle.loads else way(original)
    change(duplicate)
    assert fields(original) == before
    assert fields(duplicate) != before


def test_attributes_a_script_adds_travel_with_the_value():
    original = point()
    original.note = ["seen"]
    for name, way in WAYS:
        assert way(original).note == ["seen"], name
    assert copy.copy(original).note is original.note
    assert copy.deepcopy(original).note is not original.note


def enumerations():
    return [
        cls
        for cls in vars(t).values()
        if isinstance(cls, type) and issubclass(cls, int) and cls.__module__ == "tormo_api"
    ]


@pytest.mark.parametrize("enumeration", enumerations(), ids=lambda cls: cls.__name__)
def test_an_enumeration_comes_back_as_its_named_value(enumeration):
    for value in enumeration.values.values():
        for name, way in WAYS:
            back = way(value)
            assert back is value and repr(back) == repr(value), name


def test_a_number_an_enumeration_does_not_name_comes_back_as_that_number():
    unnamed = t.SegmentRegister(42)
    for name, way in WAYS:
        back = way(unnamed)
        assert type(back) is t.SegmentRegister and back == 42 and repr(back) == repr(unnamed), name


def test_enumerations_inside_values_keep_their_names():
    query = pickle.loads(pickle.dumps(made(t.MemoryHistoryQuery, direction=t.QueryDirection.Descending)))
    assert query.direction is t.QueryDirection.Descending


def test_registers_come_back_equal_and_hash_alike():
    registers = {t.arch.amd64.rax: "a", t.arch.x87.st0: "b"}
    back = pickle.loads(pickle.dumps(registers))
    assert back == registers and [hash(r) for r in back] == [hash(r) for r in registers]
    assert pickle.loads(pickle.dumps(t.arch.amd64.rcx)).name == "rcx"


def map_entries():
    """Each entry of maps of class values, of numbers and of strings, with its map."""
    maps = [
        taint_map().tainted_registers,
        mapped(getattr(t, "map_int_to_std::string"), [(-1, "x"), (4, "y")]),
        mapped(t.map_MarkerName_to_TaintedData, [("a", tainted_data())]),
    ]
    return [(made_map, entry) for made_map in maps for entry in made_map]


@pytest.mark.parametrize("way", [way for _, way in WAYS], ids=[name for name, _ in WAYS])
def test_a_map_entry_travels_as_the_pair_it_shows(way):
    for made_map, entry in map_entries():
        before = fields(made_map)
        back = way(entry)
        assert type(back) is tuple and [fields(item) for item in back] == [fields(entry.key()), fields(entry.data())]
        # A pair of its own: changing it leaves the map as it was.
        for item in back:
            if hasattr(type(item), "tainted_registers"):
                item.tainted_registers.append(register_slice())
            if hasattr(type(item), "append"):
                item.append(9)
        assert fields(made_map) == before


def test_a_map_entry_whose_key_is_gone_refuses_to_travel():
    made_map = mapped(getattr(t, "map_int_to_std::string"), [(1, "x")])
    entry = next(iter(made_map))
    del made_map[1]
    with pytest.raises(KeyError):
        pickle.dumps(entry)


def foreign_objects():
    return [object(), 7, [1], "text", t.VirtualAddress(t.SegmentRegister.fs, 0x10), t.arch.amd64.rbx, t.UInt8Range()]


def classes_with_a_state():
    return [cls for cls in module_classes() if "__setstate__" in vars(cls)]


@pytest.mark.parametrize("cls", classes_with_a_state(), ids=lambda cls: cls.__name__)
def test_a_state_is_set_only_on_an_object_of_its_class(cls):
    state = t.arch.amd64.rax.__getstate__() if cls is t.Register else cls().__getstate__()
    for foreign in foreign_objects():
        if isinstance(foreign, cls):
            continue
        before = fields(foreign)
        with pytest.raises(TypeError, match=f"^descriptor '__setstate__' requires a '{cls.__name__}' object"):
            cls.__setstate__(foreign, state)
        # Nor does it hold one afterwards.
        with pytest.raises(TypeError, match=f"^descriptor '__getstate__' requires a '{cls.__name__}' object"):
            cls.__getstate__(foreign)
        assert fields(foreign) == before


def test_a_register_takes_a_state_once_on_an_object_of_its_class_or_a_subclass():
    class Named(t.Register):
        pass

    for cls in (t.Register, Named):
        empty = cls.__new__(cls)
        empty.__setstate__(t.arch.amd64.rcx.__getstate__())
        assert empty == t.arch.amd64.rcx and empty.name == "rcx"
        with pytest.raises(TypeError, match="values are immutable"):
            empty.__setstate__(t.arch.amd64.rax.__getstate__())


def test_a_register_refuses_a_new_state():
    register = t.arch.amd64.rax
    with pytest.raises(TypeError, match="^Register values are immutable$"):
        register.__setstate__((3, None))
    assert register.id == 0 and t.Register._default_instance().id == 0


# What stands for a walk in progress or for this process's own data: (make, the refusal's start).
UNPICKLABLE = [
    (lambda: iter(listed(t.vector_of_execution_point, [point()])), "cannot pickle 'iterator' object: "),
    (lambda: iter(taint_map().tainted_registers), "cannot pickle 'iterator' object: "),
    (lambda: iter(t.arch.amd64.ax.node().children()), "cannot pickle 'iterator' object: "),
    (lambda: t.arch.amd64.rax.node(), "cannot pickle 'RegisterNode' object: "),
    (lambda: t.arch.amd64.ax.node().children(), "cannot pickle 'iterator_of_RegisterNode' object: "),
]


@pytest.mark.parametrize("way", [way for _, way in WAYS], ids=[name for name, _ in WAYS])
@pytest.mark.parametrize("make, refusal", UNPICKLABLE, ids=lambda item: getattr(item, "__name__", None))
def test_what_is_no_value_refuses_to_travel_with_its_reason(make, refusal, way):
    with pytest.raises(TypeError) as refused:
        way(make())
    assert str(refused.value).startswith(refusal) and str(refused.value).endswith(" instead")


def test_no_class_is_left_with_the_binding_librarys_refusal():
    # Its RuntimeError gives no reason: every class pickles, or refuses with one.
    library_reduce = t.execution_point.__reduce__  # which pickles the classes it is enabled for
    modules = [module for name, module in sys.modules.items() if name.partition(".")[0] == "tormo_api"]
    classes = {cls for module in modules for cls in vars(module).values() if isinstance(cls, type)}
    classes.add(type(iter(t.vector_of_execution_point())))
    left = [
        cls.__name__
        for cls in classes
        if getattr(cls, "__reduce__", None) is library_reduce and not getattr(cls, "__safe_for_unpickling__", False)
    ]
    assert left == []


REFUSAL = (
    "A tormo_connection cannot be pickled or copied: it is a live link to the server that belongs to this process. "
    "Make a new tormo_connection(host, port) in each process instead (in a worker, when it starts)."
)


@pytest.mark.parametrize("way", [way for _, way in WAYS], ids=[name for name, _ in WAYS])
def test_the_connection_refuses_to_travel(connection, way):
    with pytest.raises(TypeError) as refused:
        way(connection)
    assert str(refused.value) == REFUSAL
    assert connection.run_get_transition_count() > 0


HUGE = 2**200

# A state that does not fit its class: the error, then what its message says.
MALFORMED = [
    (t.execution_point, "not a tuple", TypeError, "expected tuple, got str"),
    (t.execution_point, ((b"r", 1, 2),), ValueError, "expected 2 items, got 1"),
    (t.execution_point, ((b"r", 1), None), ValueError, "expected 3 items, got 2"),
    (t.execution_point, (("r", 1, 2), None), TypeError, "at [field 0]: expected bytes, got str"),
    (t.execution_point, ((b"r", HUGE, 2), None), ValueError, "at [field 1]: int out of range for its field"),
    (t.execution_point, ((b"r", -1, 2), None), ValueError, "at [field 1]: int out of range for its field"),
    (t.execution_point, ((b"r", 1, 2**31), None), ValueError, "at [field 2]: int out of range for its field"),
    (t.execution_point, ((b"r", 1, 2), []), TypeError, "expected dict or None, got list"),
    (t.PhysicalAddress, ((1, 2), None), TypeError, "at [field 0]: expected bool, got int"),
    (t.VirtualAddress, ((0, 0, 256), None), ValueError, "at [field 2]: int out of range for its field"),
    (t.RegisterSlice, ((10**6, (0, 1)), None), ValueError, "The requested register id is out of range"),
    (t.vector_of_execution_point, ([(b"r", 1, 2), (b"r", "x", 2)], None), TypeError, "at [1][field 1]: expected int"),
    (t.vector_of_execution_point, ((), None), TypeError, "expected list, got tuple"),
    (t.map_MarkerName_to_TaintedData, ([(b"a", ([], []))] * 2, None), ValueError, "a key appears twice"),
    (t.map_MarkerName_to_TaintedData, ([(b"a",)], None), ValueError, "at [0]: expected 2 items, got 1"),
    (t.OptionalKernelVersion, ((1, 2, b"v"), None), ValueError, "expected 4 items, got 3"),
    (t.Session, ((b"s", HUGE), None), ValueError, "at .subscriber_count: int out of range"),
    (
        t.StackFrame,
        ((1, 2, 3, (1, 2, 0, None, None), (1, 2, 0, "x"), None), None),
        TypeError,
        "at .end.transition_id: expected int, got str",
    ),
]


@pytest.mark.parametrize("cls, state, error, message", MALFORMED, ids=lambda item: getattr(item, "__name__", None))
def test_a_malformed_state_is_refused_and_changes_nothing(cls, state, error, message):
    value = cls()
    before = fields(value)
    with pytest.raises(error) as refused:
        value.__setstate__(state)
    assert str(refused.value).startswith(f"Malformed pickle state for {cls.__name__}")
    assert message in str(refused.value)
    assert fields(value) == before


class Forged:
    """Pickles as a tormo_api class with a state of its choosing."""

    def __init__(self, cls, state):
        self.reduced = (cls, (), state)

    def __reduce__(self):
        return self.reduced


# Whole pickles that name a class of the module with a state of their own choosing.
FORGED = [
    (t.MemoryHistoryResult, ([b"x"], None), TypeError),
    (t.MemoryHistoryResult, (([(0,) * 9] * 10**4 + [None], (True, 0, 0)), None), TypeError),
    (t.UInt64Range, ((2**64, 0), None), ValueError),
]


@pytest.mark.parametrize("cls, state, error", FORGED, ids=["shape", "last of many elements", "huge int"])
def test_unpickling_a_forged_state_raises(cls, state, error):
    with pytest.raises(error, match="^Malformed pickle state"):
        pickle.loads(pickle.dumps(Forged(cls, state)))


def nested_type(depth):
    """A type description whose fields nest `depth` levels deep."""
    inner = t.MaybeTypeDescription()
    for _ in range(depth):
        outer = t.MaybeTypeDescription()
        outer.fields.append(made(t.MaybeField, type=inner))
        inner = outer
    return inner


def test_a_value_or_state_nested_too_deep_raises_recursion_error():
    shallow = nested_type(100)
    assert fields(pickle.loads(pickle.dumps(shallow))) == fields(shallow)
    with pytest.raises(RecursionError):
        pickle.dumps(nested_type(1500))
    state = (0, 0, b"", b"", [], b"")
    for _ in range(1500):
        state = (0, 0, b"", b"", [(state, b"", 0, 0, 0, 0)], b"")
    with pytest.raises(RecursionError):
        t.MaybeTypeDescription().__setstate__((state, None))


def server_reads(connection):
    """Values of the read-only classes, as a worker would hand them back."""
    return [
        connection.memory_get_history_between(t.PhysicalAddress(0), t.PhysicalAddress(2**64 - 1)),
        connection.transition_data(3),
        connection.server_get_info(),
        connection.memory_history_query_next_n(connection.memory_history_view_query(), 50),
    ]


def test_values_read_from_the_server_travel_between_processes(standin, child_python):
    out = child_python(f"""
        import base64, pickle, sys
        sys.path.insert(0, {os.path.dirname(__file__)!r})
        import tormo_api as t
        from test_pickling import server_reads
        connection = t.tormo_connection(port={standin.port})
        print(base64.b64encode(pickle.dumps(server_reads(connection))).decode())
        connection.disconnect()
    """)
    travelled = pickle.loads(base64.b64decode(out))
    connection = t.tormo_connection(port=standin.port)
    try:
        here = server_reads(connection)
    finally:
        connection.disconnect()
    assert [fields(value) for value in travelled] == [fields(value) for value in here]
    accesses = travelled[0]
    assert len(accesses) > 0 and any(access.write for access in accesses) and any(access.read for access in accesses)


def test_fields_that_python_does_not_see_travel_back_to_the_server(standin, connection):
    # A sequence from the server carries its symbol's location, which no property shows but
    # the server gets back with the sequence.
    sequence = connection.run_get_sequence_range(t.execution_range(3, 1))[0]
    sent = []
    for value in (sequence, pickle.loads(pickle.dumps(sequence)), copy.deepcopy(sequence)):
        standin.command(cmd="clear-log")
        connection.sequence_set_dynamic_annotations(rec.RUN_NAME, value)
        sent.append(classic_calls.calls(standin))
    assert sent[0] == sent[1] == sent[2]


class Finalizer:
    """Garbage that only the cyclic collector frees: its finalizer runs `action` then."""

    def __init__(self, action, ran):
        self.action = action
        self.ran = ran
        self.cycle = self

    def __del__(self):
        self.action()
        self.ran.append(True)


def during_collection(way, value, action):
    """way(value), while the collector, which runs after a hundred new objects, finalizes a
    cycle whose finalizer runs action; and whether it did."""
    previous = gc.get_threshold()
    gc.collect()
    ran = []
    Finalizer(action, ran)
    gc.set_threshold(100)
    try:
        return way(value), ran == [True]
    finally:
        gc.set_threshold(*previous)


COUNT = 3000


def addresses():
    return listed(t.vector_of_VirtualAddress, [t.VirtualAddress(t.SegmentRegister.fs, i) for i in range(COUNT)])


def slices():
    return listed(t.vector_of_RegisterSlice, [register_slice()] * COUNT)


def markers(prefix):
    return mapped(t.map_MarkerName_to_TaintedData, [(f"{prefix}{i:05}", t.TaintedData()) for i in range(COUNT)])


def big_tainted_data():
    return made(t.TaintedData, tainted_registers=slices())


def held_tainted_data():
    held = t.OptionalTaintedData()
    held.value = big_tainted_data()
    return held


def big_warnings():
    state = t.TaintWarningState()
    state.warnings.extend([t.TaintWarning(t.ForwardTaintingWarning.fpu_access)] * COUNT)
    return state


def big_history():
    return made(t.MemoryHistoryResult, results=listed(t.vector_of_memory_access, [access()] * COUNT))


def grown(held):
    for key in markers("n"):
        held[key.key()] = t.TaintedData()


# A value whose state is made (the value itself, or a part of it) while a finalizer changes
# it: (name, make, the part pickled, change).
CHANGED_DURING_COLLECTION = [
    ("list emptied", addresses, None, lambda v: v.__setstate__(([], None))),
    ("list grown", addresses, None, lambda v: v.extend(addresses())),
    ("map emptied", lambda: markers("m"), None, lambda v: v.__setstate__(([], None))),
    ("map grown", lambda: markers("m"), None, grown),
    ("optional emptied", held_tainted_data, None, lambda v: setattr(v, "value", None)),
    ("optional's value grown", held_tainted_data, None, lambda v: v.value.tainted_registers.extend(slices())),
    ("field replaced", big_tainted_data, None, lambda v: setattr(v, "tainted_registers", t.vector_of_RegisterSlice())),
    ("field grown", big_tainted_data, None, lambda v: v.tainted_registers.extend(slices())),
    ("registered field emptied", big_warnings, None, lambda v: v.warnings.__setstate__(([], None))),
    (
        "list in its owner replaced",
        big_history,
        "results",
        lambda v: setattr(v, "results", t.vector_of_memory_access()),
    ),
]


@pytest.mark.parametrize(
    "way", [lambda v: pickle.loads(pickle.dumps(v)), copy.copy, copy.deepcopy], ids=["pickle", "copy", "deepcopy"]
)
@pytest.mark.parametrize(
    "make, part, change",
    [row[1:] for row in CHANGED_DURING_COLLECTION],
    ids=[row[0] for row in CHANGED_DURING_COLLECTION],
)
def test_a_value_changed_by_the_collector_while_it_is_pickled_comes_back_as_it_was(make, part, change, way):
    # Making the state's objects runs the collector, and so Python code that may change or
    # free what is being walked: the state is the value as it was when the walk began.
    value = make()
    pickled = getattr(value, part) if part else value
    before = fields(pickled)
    back, changed = during_collection(way, pickled, lambda: change(value))
    assert changed
    assert fields(back) == before
