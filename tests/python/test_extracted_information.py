"""A sequence with its decoded instructions: sequence_instructions and its list."""

import pytest

from docstring_table import docstring_id, shown
from tormo_api import (
    VirtualAddress,
    instruction,
    sequence_in_run,
    sequence_instructions,
    vector_of_instruction,
    vector_of_sequence_instructions,
    vector_of_unsigned_char,
)
from value_fields import check_refused_assignment, made

DOCSTRINGS = [
    (sequence_instructions, "Represents a sequence with its instructions."),
    (sequence_instructions.sequence, "Sequence -> sequence_in_run"),
    (sequence_instructions.instructions, "Instructions the sequence -> list(instruction)"),
    (vector_of_sequence_instructions, None),
]


@pytest.mark.parametrize("documented, docstring", DOCSTRINGS, ids=docstring_id)
def test_docstring(documented, docstring):
    assert shown(documented) == docstring


def decoded(index, size=12, mnemonics=(), raw=b""):
    value = sequence_instructions()
    value.sequence.index = index
    value.sequence.sequence.address = VirtualAddress(0x401000)
    value.sequence.sequence.size = size
    for mnemonic in mnemonics:
        value.instructions.append(made(instruction, mnemonic=mnemonic))
    for byte in raw:
        value.instructions[0].raw_instruction.append(byte)
    return value


def test_default_text_form_without_instructions_and_no_equality_of_its_own():
    value = decoded(3, mnemonics=["nop"])
    assert (value == value, value == decoded(3, mnemonics=["nop"])) == (True, False)
    assert (sequence_instructions().sequence.index, len(sequence_instructions().instructions)) == (0, 0)
    assert repr(value) == (
        "sequence_instructions(sequence=sequence_in_run(run_id=0, index=3, "
        "sequence=mini_sequence(address=lin:0x401000, size=12, annotations=[]), trace_info: []))"
    )


@pytest.mark.parametrize(
    "candidate, found",
    [
        # Sequences compare by run, index and address; instructions leave their bytes out.
        (decoded(3, size=99, mnemonics=["nop", "ret"], raw=b"\x90"), True),
        (decoded(4, mnemonics=["nop", "ret"]), False),
        (decoded(3, mnemonics=["nop"]), False),
        (decoded(3, mnemonics=["ret", "nop"]), False),
        (sequence_in_run(), False),
    ],
)
def test_list_membership_compares_sequences_and_instructions_in_order(candidate, found):
    values = vector_of_sequence_instructions()
    values.append(decoded(3, mnemonics=["nop", "ret"]))
    assert (candidate in values) is found


def test_members_are_references_into_the_owner_at_any_depth():
    values = vector_of_sequence_instructions()
    values.append(decoded(3, mnemonics=["nop"]))
    first = values[0].instructions[0]
    first.raw_instruction.append(0x90)
    values[0].sequence.sequence.annotations.append("entry")
    assert (values[0].instructions[0].raw_instruction.to_bytearray, list(values[0].sequence.sequence.annotations)) == (
        b"\x90",
        ["entry"],
    )


@pytest.mark.parametrize(
    "field, value, error",
    [
        ("sequence", instruction(), TypeError),
        ("instructions", [instruction()], TypeError),
        ("instructions", vector_of_unsigned_char(), TypeError),
    ],
)
def test_refused_assignments_leave_the_field(field, value, error):
    check_refused_assignment(decoded(3, mnemonics=["nop"]), field, value, error)


def test_assigned_members_are_copies():
    value, instructions = sequence_instructions(), vector_of_instruction()
    instructions.append(made(instruction, mnemonic="nop"))
    value.instructions = instructions
    instructions[0].mnemonic = "ret"
    assert value.instructions[0].mnemonic == "nop"
