"""Executed code: mini_sequence, instruction, sequence_in_run, their lists and the map from
a sequence node to its executions; list membership compares fewer fields than the classes
show."""

import pytest

import tormo_api as t
from docstring_table import docstring_id, shown
from tormo_api import (
    SegmentRegister,
    VirtualAddress,
    instruction,
    mini_sequence,
    sequence_in_run,
    vector_of_instruction,
    vector_of_mini_sequence,
    vector_of_sequence_in_run,
    vector_of_std_string,
    vector_of_unsigned_char,
)
from value_fields import check_refused_assignment, made

NODE_MAP = "map_machines::sequence_node_id_to_std::vector<sequence_in_run>"

DOCSTRINGS = [
    (mini_sequence, "Sequence of instructions."),
    (mini_sequence.address, "Address of the sequence -> VirtualAddress"),
    (mini_sequence.size, "Size of the sequence in bytes -> integer"),
    (mini_sequence.annotations, "Annotations added to this sequence -> list(string)"),
    (instruction, "Represents an instruction."),
    (instruction.exception, "Exception message of the transition, if applicable -> string"),
    (instruction.offset, "Offset of the instruction if memory -> integer"),
    (instruction.prefixes, "Prefixes of the instruction -> string"),
    (instruction.mnemonic, "Mnemonic of the instruction -> string"),
    (instruction.operands, "Operands of the instruction, if applicable -> list(string)"),
    (instruction.raw_instruction, "Raw instruction bytes."),
    (sequence_in_run, "Represents a sequence inside a run."),
    (sequence_in_run.run_id, "Run index -> int"),
    (sequence_in_run.index, "Sequence index -> int"),
    (sequence_in_run.sequence, "Sequence -> mini_sequence"),
    (sequence_in_run.trace_infos, "Trace information of the sequence"),
    (sequence_in_run.has_bug, "Sequence bug status -> bool"),
    (sequence_in_run.children_have_bugs, "Childrens sequences bug status -> bool"),
    *[(getattr(t, name), None) for name in ("vector_of_mini_sequence", "vector_of_instruction")],
    *[(getattr(t, name), None) for name in ("vector_of_sequence_in_run", NODE_MAP)],
]


@pytest.mark.parametrize("documented, docstring", DOCSTRINGS, ids=docstring_id)
def test_docstring(documented, docstring):
    assert shown(documented) == docstring


def strings(*texts):
    values = vector_of_std_string()
    values.extend(texts)
    return values


def raw(data):
    values = vector_of_unsigned_char()
    values.extend(data)
    return values


def address_fields(address):
    return (address.segment_register, address.segment_index, address.offset)


def test_defaults():
    sequence, decoded, in_run = mini_sequence(), instruction(), sequence_in_run()
    assert (address_fields(sequence.address), sequence.size, len(sequence.annotations)) == (
        (SegmentRegister.none, 0, 0),
        0,
        0,
    )
    assert (decoded.exception, decoded.offset, decoded.prefixes, decoded.mnemonic) == ("", 0, "", "")
    assert (len(decoded.operands), len(decoded.raw_instruction)) == (0, 0)
    assert (in_run.run_id, in_run.index, len(in_run.trace_infos), in_run.has_bug, in_run.children_have_bugs) == (
        0,
        0,
        0,
        False,
        False,
    )
    assert (address_fields(in_run.sequence.address), in_run.sequence.size) == ((SegmentRegister.none, 0, 0), 0)


SEQUENCE = dict(address=VirtualAddress(0x401000), size=12)
INSTRUCTION = dict(exception="#PF", offset=0x401000, prefixes="lock", mnemonic="add")


def in_run(run_id=1, index=2, offset=0x401000, size=12, has_bug=False):
    value = made(sequence_in_run, run_id=run_id, index=index, has_bug=has_bug)
    value.sequence = made(mini_sequence, address=VirtualAddress(offset), size=size)
    return value


@pytest.mark.parametrize(
    "listed, candidate, found",
    [
        (made(mini_sequence, **SEQUENCE), made(mini_sequence, **SEQUENCE, annotations=strings("a")), True),
        (made(mini_sequence, **SEQUENCE), made(mini_sequence, address=VirtualAddress(0x401000), size=13), True),
        (
            made(mini_sequence, **SEQUENCE),
            made(mini_sequence, address=VirtualAddress(SegmentRegister.cs, 0x401000)),
            False,
        ),
        (made(instruction, **INSTRUCTION), made(instruction, **INSTRUCTION, raw_instruction=raw(b"\xf0\x01")), True),
        (made(instruction, **INSTRUCTION), made(instruction, **INSTRUCTION, operands=strings("eax")), False),
        (made(instruction, **INSTRUCTION), made(instruction, **{**INSTRUCTION, "exception": ""}), False),
        (made(instruction, **INSTRUCTION), made(instruction, **{**INSTRUCTION, "prefixes": "rep"}), False),
        (in_run(), in_run(size=99, has_bug=True), True),
        (in_run(), in_run(offset=0x401001), False),
        (in_run(), in_run(run_id=2), False),
        (in_run(), in_run(index=3), False),
    ],
)
def test_list_membership_compares_fewer_fields(listed, candidate, found):
    lists = {mini_sequence: vector_of_mini_sequence, instruction: vector_of_instruction}
    values = lists.get(type(listed), vector_of_sequence_in_run)()
    values.append(listed)
    assert (candidate in values) is found


def test_annotations_of_a_nested_sequence_are_a_reference_into_the_run():
    value = in_run()
    value.sequence.annotations.append("entry")
    value.sequence.address.offset = 0x402000
    assert (list(value.sequence.annotations), value.sequence.address.offset) == (["entry"], 0x402000)


def test_trace_infos_travel_with_a_copy_into_a_list():
    value = in_run()
    value.trace_infos[1] = "first"
    value.trace_infos[-(2**31)] = "lowest"
    runs = vector_of_sequence_in_run()
    runs.append(value)
    value.trace_infos[1] = "changed"
    assert [(entry.key(), entry.data()) for entry in runs[0].trace_infos] == [(-(2**31), "lowest"), (1, "first")]
    with pytest.raises(OverflowError):
        value.trace_infos[2**31] = "too wide"


def test_node_map_hands_out_its_lists_by_reference():
    by_node = getattr(t, NODE_MAP)()
    runs = vector_of_sequence_in_run()
    runs.append(in_run(index=1))
    by_node[2**64 - 1] = runs
    kept = by_node[2**64 - 1]
    kept.append(in_run(index=2))
    kept[0].sequence.annotations.append("first")
    assert [(run.index, list(run.sequence.annotations)) for run in by_node[2**64 - 1]] == [(1, ["first"]), (2, [])]
    assert len(runs) == 1  # assigned as a copy
    with pytest.raises(OverflowError):
        by_node[-1] = runs


@pytest.mark.parametrize(
    "owner, field, value, error",
    [
        (mini_sequence(), "address", 0x401000, TypeError),
        (mini_sequence(), "size", -1, OverflowError),
        (mini_sequence(), "annotations", ["a"], TypeError),
        (instruction(), "operands", raw(b"a"), TypeError),
        (instruction(), "raw_instruction", b"\x90", TypeError),
        (instruction(), "offset", 2**64, OverflowError),
        (sequence_in_run(), "sequence", instruction(), TypeError),
        (sequence_in_run(), "trace_infos", {1: "a"}, TypeError),
        (sequence_in_run(), "run_id", -1, OverflowError),
    ],
)
def test_refused_assignments_leave_the_field(owner, field, value, error):
    check_refused_assignment(owner, field, value, error)


TEXT_FORMS = [
    (mini_sequence(), "mini_sequence(address=lin:0, size=0, annotations=[])"),
    (
        made(mini_sequence, **SEQUENCE, annotations=strings("a", "b")),
        "mini_sequence(address=lin:0x401000, size=12, annotations=[a, b])",
    ),
    (instruction(), "instruction(mnemonic=, memoryOffset=0, )"),
    (
        made(instruction, **INSTRUCTION, operands=strings("eax")),
        "instruction(mnemonic=#PF while executing lock add eax, memoryOffset=0x401000, )",
    ),
    (
        sequence_in_run(),
        "sequence_in_run(run_id=0, index=0, sequence=mini_sequence(address=lin:0, size=0, annotations=[]), "
        "trace_info: [])",
    ),
]


@pytest.mark.parametrize("value, text", TEXT_FORMS, ids=[text for _, text in TEXT_FORMS])
def test_text_form(value, text):
    assert repr(value) == str(value) == text


@pytest.mark.parametrize("cls", [mini_sequence, instruction, sequence_in_run])
def test_classes_compare_by_identity(cls):
    value = cls()
    assert (value == value, value == cls()) == (True, False)
