"""taint_parse_marker and taint_parse_memory_range, and the classes of their results."""

import gc

import pytest

import tormo_api as t
from tormo_api import ParserAddressType as AT
from tormo_api import ParserSegmentRegister as SR

MARKER_REFUSAL = "Invalid input for marker parser: '{}'"
ADDRESS_REFUSAL = "Invalid input for address parser: '{}'"


def span_fields(span):
    return (span.name, span.begin, span.end, span.with_slice, span.end_included)


def range_fields(memory):
    return (memory.type, memory.segment_register, memory.segment_value, memory.offset, memory.size)


def test_marker_result():
    marker = t.taint_parse_marker("m:{rax[0:3], [phy:0x1000;8], rbx, [0x23:0x10;2]}")
    assert type(marker) is t.ParserMarkerData
    assert marker.marker_name == "m"
    data = marker.parser_tainted_data
    assert type(data) is t.ParserTaintedData
    registers, memories = data.parser_tainted_registers, data.parser_tainted_memories
    assert (type(registers), type(memories)) == (t.vector_of_ParserResgiterSlice, t.vector_of_ParserMemoryRange)
    assert [span_fields(span) for span in registers] == [("rax", 0, 3, True, True), ("rbx", 0, 0, False, False)]
    assert [range_fields(memory) for memory in memories] == [
        (AT.physical, SR.ds, 0, 4096, 8),
        (AT.logical, SR.undefined, 35, 16, 2),
    ]
    assert type(memories[0].type) is AT and type(memories[0].segment_register) is SR


def test_memory_range_result():
    memory = t.taint_parse_memory_range(" [ 0x12345 ; 16 ] ")
    assert type(memory) is t.ParserMemoryRange
    assert range_fields(memory) == (AT.logical, SR.ds, 0, 0x12345, 16)


# A refusal quotes the text whole: a NUL inside it is neither the end of the text nor of
# the message; text outside ASCII comes back as it went in.
@pytest.mark.parametrize(
    "parse, text, message",
    [
        (t.taint_parse_marker, "m:{rax,}", MARKER_REFUSAL),
        (t.taint_parse_marker, "m:{rax[4294967296]}", MARKER_REFUSAL),
        (t.taint_parse_marker, "m:{[65536:0x10]}", MARKER_REFUSAL),
        (t.taint_parse_marker, "m:{rax}\0 tail", MARKER_REFUSAL),
        (t.taint_parse_marker, "m:{r\u00e9x}", MARKER_REFUSAL),
        (t.taint_parse_memory_range, "[phy:0x1000]", ADDRESS_REFUSAL),
        (t.taint_parse_memory_range, "[0x1000]\0", ADDRESS_REFUSAL),
        (t.taint_parse_memory_range, "", ADDRESS_REFUSAL),
    ],
)
def test_refused_text_raises_the_parser_message(parse, text, message):
    with pytest.raises(RuntimeError) as raised:
        parse(text)
    assert type(raised.value) is RuntimeError
    assert str(raised.value) == message.format(text)


def test_typed_range_is_refused_alone_but_accepted_in_a_marker():
    with pytest.raises(RuntimeError):
        t.taint_parse_memory_range("[phy:0x1000]")
    marker = t.taint_parse_marker("m:{[phy:0x1000]}")
    assert range_fields(marker.parser_tainted_data.parser_tainted_memories[0]) == (AT.physical, SR.ds, 0, 4096, 1)


@pytest.mark.parametrize("parse", [t.taint_parse_marker, t.taint_parse_memory_range])
@pytest.mark.parametrize(
    "call, error",
    [
        (lambda parse: parse(b"[1]"), TypeError),
        (lambda parse: parse(1), TypeError),
        (lambda parse: parse(), TypeError),
        (lambda parse: parse("[1]", "[2]"), TypeError),
        (lambda parse: parse(text="[1]"), TypeError),
        (lambda parse: parse("[1]\ud800"), UnicodeEncodeError),
    ],
)
def test_arguments_other_than_one_str_are_refused(parse, call, error):
    with pytest.raises(error):
        call(parse)


@pytest.mark.parametrize(
    "make, fields",
    [
        (lambda: span_fields(t.ParserRegisterSlice()), ("", 0, 0, False, False)),
        (lambda: range_fields(t.ParserMemoryRange()), (AT.logical, SR.ds, 0, 0, 1)),
        (lambda: len(t.vector_of_ParserResgiterSlice()), 0),
        (lambda: len(t.vector_of_ParserMemoryRange()), 0),
        (
            lambda: [
                len(getattr(t.ParserTaintedData(), name))
                for name in ("parser_tainted_registers", "parser_tainted_memories")
            ],
            [0, 0],
        ),
        (
            lambda: (
                t.ParserMarkerData().marker_name,
                len(t.ParserMarkerData().parser_tainted_data.parser_tainted_registers),
            ),
            ("", 0),
        ),
    ],
)
def test_new_objects(make, fields):
    assert make() == fields


@pytest.mark.parametrize(
    "make, names",
    [
        (t.ParserRegisterSlice, ["name", "begin", "end", "with_slice", "end_included"]),
        (t.ParserMemoryRange, ["type", "segment_register", "segment_value", "offset", "size"]),
        (t.ParserTaintedData, ["parser_tainted_registers", "parser_tainted_memories"]),
        (t.ParserMarkerData, ["marker_name", "parser_tainted_data"]),
    ],
)
def test_properties_are_read_only(make, names):
    value = make()
    for name in names:
        with pytest.raises(AttributeError):
            setattr(value, name, getattr(value, name))


def test_lists_are_references_into_their_owner():
    data = t.taint_parse_marker("m:{rax, [1]}").parser_tainted_data
    registers = data.parser_tainted_registers
    registers.append(t.ParserRegisterSlice())
    assert len(data.parser_tainted_registers) == 2
    assert span_fields(data.parser_tainted_registers[1]) == ("", 0, 0, False, False)
    del data.parser_tainted_memories[0]
    assert len(data.parser_tainted_memories) == 0


def test_references_keep_their_owner_alive():
    registers = t.taint_parse_marker("m:{rax[1:2]}").parser_tainted_data.parser_tainted_registers
    gc.collect()
    registers.extend([t.ParserRegisterSlice()] * 50)
    assert span_fields(registers[0]) == ("rax", 1, 2, True, True)


def test_membership_compares_every_field():
    registers = t.taint_parse_marker("m:{rax[1:2], rbx}").parser_tainted_data.parser_tainted_registers
    memories = t.taint_parse_marker("m:{[gs:3;4]}").parser_tainted_data.parser_tainted_memories
    assert t.taint_parse_marker("m:{rax[1:2]}").parser_tainted_data.parser_tainted_registers[0] in registers
    assert t.taint_parse_marker("m:{rax[1:2[}").parser_tainted_data.parser_tainted_registers[0] not in registers
    assert t.taint_parse_marker("m:{rbx[0]}").parser_tainted_data.parser_tainted_registers[0] not in registers
    assert t.taint_parse_marker("m:{[gs:3;4]}").parser_tainted_data.parser_tainted_memories[0] in memories
    assert t.taint_parse_marker("m:{[fs:3;4]}").parser_tainted_data.parser_tainted_memories[0] not in memories
    assert t.ParserMemoryRange() not in memories
    assert "rax" not in registers
    # No comparison of their own: == between two elements is identity.
    assert t.ParserRegisterSlice() != t.ParserRegisterSlice()


def test_enumerations():
    assert [(name, int(value)) for name, value in AT.names.items()] == [("logical", 0), ("linear", 1), ("physical", 2)]
    assert [(name, int(value)) for name, value in SR.names.items()] == [
        ("ds", 0),
        ("cs", 1),
        ("gs", 2),
        ("fs", 3),
        ("es", 4),
        ("ss", 5),
        ("undefined", 6),
    ]
