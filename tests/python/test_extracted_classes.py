"""Basic wrappers, ranges, paged queries, logs, strings, framebuffer and scenario items."""

import pytest

import tormo_api as t
from docstring_table import docstring_id, method_doc, shown
from tormo_api import (
    MemoryHistoryQuery,
    MemoryHistoryResult,
    MemoryHistoryResumeKey,
    OptionalUInt8Range,
    OptionalUInt64,
    OptionalUInt64Range,
    PhysicalAddress,
    PhysicalAddressRange,
    QueryDirection,
    String,
    StringsContainQuery,
    StringsRangeQuery,
    StringsResult,
    StringsResumeKey,
    TransitionRange,
    UInt8Range,
    UInt64Range,
    VirtualAddress,
    dereferenced_string_access,
    execution_point,
    framebuffer_information,
    level_type,
    log,
    memory_access,
    scenario_item,
    vector_of_unsigned_char,
)
from value_fields import check_refused_assignment

UNSET = 0xBADBADBADBADCAFE
MAPS = [
    "map_std::uint64_t_to_std::string",
    "map_int_to_std::string",
    "map_std::string_to_std::size_t",
    "map_std::string_to_register_category",
]
LISTS = [
    "vector_of_unsigned_char",
    "vector_of_UInt64Range",
    "vector_of_log",
    "vector_of_sequence_node_id",
    "vector_of_String",
    "vector_of_scenario_item",
]
STRINGS_KEY_DOC = "Starting key of the query. The query results should start from the key.-> StringsResumeKey"

DOCSTRINGS = [
    *[(getattr(t, name), None) for name in MAPS + LISTS],
    *[(getattr(t, name), None) for name in ("OptionalUInt64", "OptionalUInt8Range", "OptionalUInt64Range")],
    (OptionalUInt64.value, None),
    (vector_of_unsigned_char.to_string, "the raw buffer as a string"),
    (vector_of_unsigned_char.to_bytearray, "the raw buffer as a bytearray python object"),
    (UInt8Range, "Range of u8"),
    (UInt8Range.begin, None),
    (UInt8Range.end, None),
    (UInt64Range, "Range of u64"),
    (UInt64Range.begin, None),
    (MemoryHistoryResumeKey, "Key to continue a memory history query."),
    (MemoryHistoryResumeKey.has_row_id, "Whether or not this key is defined."),
    (MemoryHistoryResumeKey.transition_id, "ID of the first transition to search for (included). -> int"),
    (
        MemoryHistoryResumeKey.row_id,
        "Native DB ID from where to resume (obtained through a previous call to memory_get_history_between_partial -> int",
    ),
    (QueryDirection, "Direction of the query."),
    (MemoryHistoryQuery, "A query expressing which range of accesses should be taken in memory history."),
    (MemoryHistoryQuery.take, "Number of elements to take. -> int"),
    (MemoryHistoryQuery.direction, "Whether to go in the ascending or descending direction. -> QueryDirection"),
    (
        MemoryHistoryQuery.starting_point,
        "Starting point of the query. The query results should start right after that point.-> MemoryHistoryResumeKey",
    ),
    (
        MemoryHistoryResult,
        "A partial result of memory history, obtained by a call to memory_get_history_between_partial",
    ),
    (MemoryHistoryResult.results, "The results of the query -> list(MemoryAccess)"),
    (MemoryHistoryResult.resume_key, "The key to resume the query -> MemoryHistoryResumeKey"),
    (PhysicalAddressRange, "A range of physical addresses."),
    (PhysicalAddressRange.begin, "First address in the range. -> PhysicalAddress"),
    (PhysicalAddressRange.end, "First address past-the-end of the range. -> PhysicalAddress."),
    (level_type, "Level type of log message."),
    (log, "Represents a Tormo log or limitation."),
    (log.message, "Message -> string"),
    (log.type, "Type -> level_type"),
    (log.location, "Location if available -> execution_point"),
    (TransitionRange, "A range of transition."),
    (
        TransitionRange.__init__,
        method_doc(
            ("__init__( (object)arg1) -> None",),
            (
                "__init__( (object)arg1, (int)begin, (int)end) -> None",
                "Create a transition range.\n\n"
                "@param begin The begin transition of the range\n@param end The end transition of the range",
            ),
        ),
    ),
    (TransitionRange.begin, "The begin transition of the range -> int"),
    (TransitionRange.end, "The end transition of the range -> int"),
    (String, "A string that's been accessed during the execution."),
    (String.id, "The string ID -> int"),
    (String.data, "The string data -> string"),
    (String.first_access, "The transition where the string is the first time accessed -> int"),
    (String.last_access, "The transition where the string is the last time accessed -> int"),
    (String.address, "The linear address in memory of the string -> VirtualAddress"),
    (String.size, "The size in byte of the string -> int"),
    (String.is_utf16, "Whether the string is utf16 or utf8. -> bool"),
    (StringsResumeKey, "A Key to start/continue a strings query."),
    (StringsResumeKey.transition_id, "ID of the first transition to search for (included). -> int"),
    (StringsResumeKey.row_id, "Native DB ID from where to start/continue searching for (included). -> int"),
    (StringsResumeKey.valid, "Whether the resume key is valid or not. -> bool"),
    (StringsContainQuery, "A strings query."),
    (
        StringsContainQuery.__init__,
        method_doc(
            ("__init__( (object)arg1) -> None",),
            (
                "__init__( (object)arg1, (str)string, (int)max_result) -> None",
                "Create a strings query.\n\n@param string The string to search for\n"
                "@param max_result The maximum number of matching string to get",
            ),
            (
                "__init__( (object)arg1, (str)string, (int)max_result, (StringsResumeKey)resume_key) -> None",
                "Create a strings query.\n\n@param string The string to search for\n"
                "@param max_result The maximum number of matching string to get\n"
                "@param resume_key The key the continue the search",
            ),
        ),
    ),
    (StringsContainQuery.string, "The string to search for (in a contain way and case insensitive). -> string"),
    (StringsContainQuery.take, "Number of elements to take. -> int"),
    (StringsContainQuery.starting_key, STRINGS_KEY_DOC),
    (StringsRangeQuery, "A strings query in a range."),
    (
        StringsRangeQuery.__init__,
        method_doc(
            ("__init__( (object)arg1) -> None",),
            (
                "__init__( (object)arg1, (TransitionRange)range, (int)max_result) -> None",
                "Create a strings query in range.\n\n@param range The range where to search for\n"
                "@param max_result The maximum number of matching string to get",
            ),
            (
                "__init__( (object)arg1, (TransitionRange)range, (int)max_result, (StringsResumeKey)resume_key) -> None",
                "Create a strings query in range.\n\n@param range The string where to search for\n"
                "@param max_result The maximum number of matching string to get\n"
                "@param resume_key The key the continue the search",
            ),
        ),
    ),
    (
        StringsRangeQuery.range,
        "The range where to search for (begin range include, end range exclude). -> TransitionRange",
    ),
    (StringsRangeQuery.take, "Number of elements to take. -> int"),
    (StringsRangeQuery.starting_key, STRINGS_KEY_DOC),
    (StringsResult, "A result of a strings query."),
    (StringsResult.strings, "The strings that match the query. -> list(String)"),
    (StringsResult.resume_key, "The query to do to get the next resultsNumber -> StringsContainQuery"),
    (dereferenced_string_access, "Represents a string that's been accessed during the execution."),
    (dereferenced_string_access.unique_id, "Unique ID -> int"),
    (dereferenced_string_access.sequences, "Sequences where the string is accessed -> list(int)"),
    (dereferenced_string_access.physical_addresses, "Physical addresses of string accesses"),
    (dereferenced_string_access.linear_addresses, "Linear addresses of string accesses"),
    (dereferenced_string_access.sizes, "Size in bytes of string accesses"),
    (dereferenced_string_access.is_write, "Booleans indicating if the string is written -> list(boolean) -> string"),
    (framebuffer_information, "Information about the framebuffer."),
    (framebuffer_information.width, "Width in pixels of the framebuffer -> int"),
    (framebuffer_information.height, "Height in pixels of the framebuffer -> int"),
    (framebuffer_information.bpp, "Number of bytes per pixels -> int"),
    (framebuffer_information.line_size, "Bytes per line (may be higher than width*bpp) -> int"),
    (framebuffer_information.total_size, "Total size of the framebuffer in bytes -> int"),
    (framebuffer_information.address, "Physical address of the framebuffer in memory -> PhysicalAddress"),
    (scenario_item, "Event in the scenario."),
    (scenario_item.validation_point, "Point where the event was validated, if available -> execution_point"),
    (scenario_item.index, "Index of the event in the scenario -> int"),
    (scenario_item.tsc, "Value of the tsc of the event -> int"),
    (scenario_item.content, "Description of the event -> string"),
]


@pytest.mark.parametrize("documented, docstring", DOCSTRINGS, ids=docstring_id)
def test_docstring(documented, docstring):
    assert shown(documented) == docstring


def test_second_names_are_the_same_classes():
    assert t.PhysicalMemoryRange is UInt64Range
    assert t.vector_of_PhysicalMemoryRange is t.vector_of_UInt64Range
    assert UInt64Range.__name__ == "UInt64Range"


def test_classes_without_comparison_or_text_form():
    for cls in (UInt64Range, TransitionRange, String, StringsResumeKey, scenario_item, framebuffer_information):
        assert cls.__eq__ is object.__eq__
        assert cls.__repr__ is object.__repr__


def key(valid, transition_id, row_id):
    made = StringsResumeKey()
    made.valid, made.transition_id, made.row_id = valid, transition_id, row_id
    return made


def strings_key(query):
    return (query.starting_key.valid, query.starting_key.transition_id, query.starting_key.row_id)


@pytest.mark.parametrize(
    "make, read, expected",
    [
        (MemoryHistoryResumeKey, lambda k: (k.transition_id, k.row_id, k.has_row_id), (UNSET, UNSET, False)),
        (
            MemoryHistoryQuery,
            lambda q: (
                (q.take, q.starting_point.transition_id, q.starting_point.row_id, q.starting_point.has_row_id)
                + (q.direction,)
            ),
            (0, UNSET, UNSET, False, QueryDirection.Ascending),
        ),
        (MemoryHistoryResult, lambda r: (len(r.results), r.resume_key.transition_id), (0, UNSET)),
        (StringsResumeKey, lambda k: (k.valid, k.transition_id, k.row_id), (False, 0, 0)),
        (StringsContainQuery, lambda q: (q.take, strings_key(q), q.string), (0, (False, 0, 0), "")),
        (
            lambda: StringsContainQuery("abc", 5),
            lambda q: (q.take, strings_key(q), q.string),
            (5, (False, 0, 0), "abc"),
        ),
        (
            lambda: StringsContainQuery(resume_key=key(True, 7, 8), max_result=2, string="x"),
            lambda q: (q.take, strings_key(q), q.string),
            (2, (True, 7, 8), "x"),
        ),
        (StringsRangeQuery, lambda q: (q.take, strings_key(q), q.range.begin, q.range.end), (0, (False, 0, 0), 0, 0)),
        (
            lambda: StringsRangeQuery(TransitionRange(3, 9), 2**64 - 1),
            lambda q: (q.take, strings_key(q), q.range.begin, q.range.end),
            (2**64 - 1, (True, 0, 0), 3, 9),
        ),
        (
            lambda: StringsRangeQuery(range=TransitionRange(end=9, begin=3), max_result=0, resume_key=key(False, 1, 2)),
            lambda q: (q.take, strings_key(q), q.range.begin, q.range.end),
            (0, (False, 1, 2), 3, 9),
        ),
        (StringsResult, lambda r: (len(r.strings), r.resume_key.valid, r.resume_key.row_id), (0, False, 0)),
        (TransitionRange, lambda r: (r.begin, r.end), (0, 0)),
        (lambda: TransitionRange(5, 2), lambda r: (r.begin, r.end), (5, 2)),
        (UInt8Range, lambda r: (r.begin, r.end), (0, 0)),
        (UInt64Range, lambda r: (r.begin, r.end), (0, 0)),
        (
            PhysicalAddressRange,
            lambda r: (r.begin.valid, r.begin.offset, r.end.valid, r.end.offset),
            (False, 0, False, 0),
        ),
        (
            log,
            lambda e: (e.message, e.type, e.location.valid(), e.location.instruction_index),
            ("", level_type.success, False, 0),
        ),
        (
            String,
            lambda s: (s.id, s.data, s.first_access, s.last_access, repr(s.address), s.size, s.is_utf16),
            (0, "", 0, 0, "lin:0", 0, False),
        ),
        (
            dereferenced_string_access,
            lambda d: (
                d.unique_id,
                *map(len, (d.sequences, d.physical_addresses, d.linear_addresses, d.sizes, d.is_write)),
            ),
            (0, 0, 0, 0, 0, 0),
        ),
        (
            framebuffer_information,
            lambda f: (f.width, f.height, f.bpp, f.line_size, f.total_size, f.address.valid, f.address.offset),
            (0, 0, 0, 0, 0, False, 0),
        ),
        (
            scenario_item,
            lambda s: (s.validation_point.valid(), s.index, s.tsc, s.content),
            (False, 0, 0, ""),
        ),
    ],
)
def test_constructors_and_defaults(make, read, expected):
    assert read(make()) == expected


@pytest.mark.parametrize(
    "make",
    [
        lambda: StringsContainQuery("x"),
        lambda: StringsContainQuery("x", -1),
        lambda: StringsContainQuery(b"\xff", 1, StringsResumeKey(), 4),
        lambda: StringsRangeQuery(TransitionRange(), 1, MemoryHistoryResumeKey()),
        lambda: StringsRangeQuery("x", 1),
        lambda: TransitionRange(1),
        lambda: TransitionRange(2**64, 0),
        lambda: MemoryHistoryQuery(1),
    ],
)
def test_constructor_refusals(make):
    with pytest.raises((TypeError, OverflowError)):
        make()


def test_constructors_copy_their_arguments():
    resume_key, transitions = key(True, 1, 2), TransitionRange(3, 4)
    contain = StringsContainQuery("x", 1, resume_key)
    in_range = StringsRangeQuery(transitions, 1, resume_key)
    resume_key.row_id, transitions.end = 9, 9
    assert (contain.starting_key.row_id, in_range.starting_key.row_id, in_range.range.end) == (2, 2, 4)


@pytest.mark.parametrize(
    "owner, field, value, error",
    [
        (framebuffer_information(), "bpp", 256, OverflowError),
        (framebuffer_information(), "width", 2**32, OverflowError),
        (UInt8Range(), "begin", -1, OverflowError),
        (MemoryHistoryQuery(), "direction", 1, TypeError),
        (MemoryHistoryQuery(), "starting_point", StringsResumeKey(), TypeError),
        (String(), "address", PhysicalAddress(), TypeError),
        (log(), "type", 0, TypeError),
        (dereferenced_string_access(), "is_write", [1], TypeError),
    ],
)
def test_refused_assignments_leave_the_field(owner, field, value, error):
    check_refused_assignment(owner, field, value, error)


def test_narrow_fields_take_their_whole_range():
    frame, small = framebuffer_information(), UInt8Range()
    frame.bpp, frame.total_size, small.end = 255, 2**32 - 1, 255
    assert (frame.bpp, frame.total_size, small.end) == (255, 2**32 - 1, 255)


def test_enumerations():
    assert [(name, int(value)) for name, value in QueryDirection.names.items()] == [("Ascending", 0), ("Descending", 1)]
    assert [(name, int(value)) for name, value in level_type.names.items()] == [
        ("success", 0),
        ("general", 1),
        ("error", 2),
        ("warning", 3),
    ]


def point(run, sequence, index):
    return execution_point(run, sequence, index)


def entry(message, level, location):
    made = log()
    made.message, made.type, made.location = message, level, location
    return made


@pytest.mark.parametrize(
    "value, text",
    [
        (log(), "log(message=, type=success,location=[@18446744073709551615:0])"),
        (entry("m", level_type.general, point("r", 5, 2)), "log(message=m, type=general,location=[r@5:2])"),
        (entry("", level_type.error, point("", 0, -1)), "log(message=, type=error,location=[@0])"),
        (entry("w x", level_type.warning, point("r", 1, 0)), "log(message=w x, type=warning,location=[r@1:0])"),
        (entry("?", level_type(9), point("r", 1, 0)), "log(message=?, type=location=[r@1:0])"),
    ],
)
def test_log_text_form(value, text):
    assert repr(value) == str(value) == text


@pytest.mark.parametrize("data", [b"abc", b"", b"\0"])
def test_byte_list_views(data):
    values = vector_of_unsigned_char()
    values.extend(data)
    assert (values.to_string, values.to_bytearray) == (data.decode(), bytearray(data))
    assert type(values.to_bytearray) is bytearray


def test_byte_list_refusals():
    values = vector_of_unsigned_char()
    values.extend(b"\xff")
    with pytest.raises(UnicodeDecodeError):
        values.to_string
    with pytest.raises(OverflowError):
        values.append(256)
    with pytest.raises(AttributeError):
        values.to_string = "x"
    assert list(values) == [255]


def test_optionals():
    number = OptionalUInt64()
    assert number.value is None
    number.value = 5
    assert number.value == 5
    number.value = None
    assert number.value is None
    with pytest.raises(OverflowError):
        number.value = 2**64

    ranges = OptionalUInt64Range()
    ranges.value = UInt64Range()
    ranges.value.begin = 3
    assert ranges.value.begin == 3
    with pytest.raises(ValueError) as refused:
        ranges.value = "x"
    assert str(refused.value) == "Wrong type, check the type of the optional you're assigning to with type()"
    assert ranges.value.begin == 3
    with pytest.raises(ValueError):
        OptionalUInt8Range().value = UInt64Range()


# Each class-typed field read from an owner and changed through that reference changes the
# owner: (owner, field, change of the reference, what the owner then reads).
def appended(value):
    return lambda values: values.append(value)


def assigned(name):
    return lambda value: setattr(value, name, 7)


@pytest.mark.parametrize(
    "owner, field, change, read",
    [
        (String(), "address", assigned("offset"), lambda o: o.address.offset),
        (framebuffer_information(), "address", assigned("offset"), lambda o: o.address.offset),
        (
            scenario_item(),
            "validation_point",
            assigned("instruction_index"),
            lambda o: o.validation_point.instruction_index,
        ),
        (log(), "location", assigned("sequence_identifier"), lambda o: o.location.sequence_identifier),
        (MemoryHistoryQuery(), "starting_point", assigned("row_id"), lambda o: o.starting_point.row_id),
        (StringsContainQuery(), "starting_key", assigned("row_id"), lambda o: o.starting_key.row_id),
        (StringsRangeQuery(), "range", assigned("end"), lambda o: o.range.end),
        (PhysicalAddressRange(), "end", assigned("offset"), lambda o: o.end.offset),
        (
            dereferenced_string_access(),
            "linear_addresses",
            appended(VirtualAddress(7)),
            lambda o: o.linear_addresses[0].offset,
        ),
        (dereferenced_string_access(), "sizes", appended(7), lambda o: o.sizes[0]),
        (dereferenced_string_access(), "is_write", appended(7), lambda o: o.is_write[0]),
        (StringsResult(), "resume_key", assigned("transition_id"), lambda o: o.resume_key.transition_id),
        (MemoryHistoryResult(), "results", appended(memory_access()), lambda o: len(o.results) * 7),
    ],
)
def test_class_fields_are_references_into_their_owner(owner, field, change, read):
    reference = getattr(owner, field)
    assert getattr(owner, field) is reference
    change(reference)
    assert read(owner) == 7


def test_nested_references_follow_their_owners():
    result = MemoryHistoryResult()
    result.results.append(memory_access())
    logical = result.results[0].logical
    result.results.extend([memory_access()] * 100)  # the list grows and moves
    logical.offset = 7
    assert result.results[0].logical.offset == 7
    del result.results[0]  # removed through the list: a copy of its own
    logical.offset = 8
    assert (logical.offset, result.results[0].logical.offset) == (8, 0)

    query = StringsRangeQuery(TransitionRange(1, 2), 3)
    kept = query.range
    query.range = TransitionRange(5, 6)  # assigned through the owner: the same member, new value
    assert (kept.begin, kept.end) == (5, 6)


@pytest.mark.parametrize(
    "name, key, value, refused_key, refused_value",
    [
        ("map_std::uint64_t_to_std::string", 2**64 - 1, "v", -1, "v"),
        ("map_int_to_std::string", -(2**31), "v", 2**31, "v"),
        ("map_std::string_to_std::size_t", "k", 2**64 - 1, "k", -1),
        ("map_std::string_to_register_category", "k", t.register_category.flags, "k", 3),
    ],
)
def test_basic_maps_take_their_own_types(name, key, value, refused_key, refused_value):
    values = getattr(t, name)()
    values[key] = value
    with pytest.raises((TypeError, OverflowError)):
        values[refused_key] = refused_value
    assert [(entry.key(), entry.data()) for entry in values] == [(key, value)]
    assert type(values[key]) is type(value)
