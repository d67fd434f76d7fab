"""Transitions as the Trace interface tells them: what each executed, or the interruption
it was."""

import enum

from standin.recording.layout import INSTRUCTION_SIZE, SEQUENCE_LENGTH, pc, translate
from standin.recording.memory import initial_bytes

# The instructions of every block: mnemonic, operands, registers read, registers written.
# Indexes 0 and 2 write the memory slot, 1 and 3 read it.
INSTRUCTIONS = (
    ("mov", ("qword ptr [rbx]", "rax"), ("rax", "rbx"), ()),
    ("mov", ("rcx", "qword ptr [rbx]"), ("rbx",), ("rcx",)),
    ("mov", ("qword ptr [rbx]", "rdx"), ("rdx", "rbx"), ()),
    ("cmp", ("rcx", "qword ptr [rbx]"), ("rcx", "rbx"), ("rflags",)),
)


class Mode(enum.IntEnum):
    """The execution mode of a transition; the recording's are all 64-bit."""

    x86_64 = 0


MODE_X86_64 = Mode.x86_64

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
