"""The registers of a context and their values."""

from standin.recording.layout import STACK_TOP, data_slot_address, pc
from standin.recording.operating_system import process_at
from standin.recording.strings import STRINGS
from standin.wire_types import RegisterCategory, SymbolicType

# Registers of a context: name, identifier, size in bytes, running-context category and
# symbolic kind. The identifiers are the register model's.
REGISTERS = (
    ("rax", 0, 8, RegisterCategory.general_purpose, SymbolicType.register_all_purpose),
    ("rbx", 1, 8, RegisterCategory.general_purpose, SymbolicType.register_all_purpose),
    ("rcx", 2, 8, RegisterCategory.general_purpose, SymbolicType.register_all_purpose),
    ("rdx", 3, 8, RegisterCategory.general_purpose, SymbolicType.register_all_purpose),
    ("rsi", 4, 8, RegisterCategory.general_purpose, SymbolicType.register_index),
    ("rdi", 5, 8, RegisterCategory.general_purpose, SymbolicType.register_index),
    ("rbp", 6, 8, RegisterCategory.general_purpose, SymbolicType.register_stack),
    ("rsp", 7, 8, RegisterCategory.general_purpose, SymbolicType.register_stack),
    ("rip", 8, 8, RegisterCategory.pc, SymbolicType.register_internal),
    ("cs", 27, 2, RegisterCategory.segment_register, SymbolicType.register_segment),
    ("ds", 28, 2, RegisterCategory.segment_register, SymbolicType.register_segment),
    ("es", 29, 2, RegisterCategory.segment_register, SymbolicType.register_segment),
    ("ss", 30, 2, RegisterCategory.segment_register, SymbolicType.register_segment),
    ("fs", 31, 2, RegisterCategory.segment_register, SymbolicType.register_segment),
    ("gs", 32, 2, RegisterCategory.segment_register, SymbolicType.register_segment),
    ("cr3", 44, 8, RegisterCategory.control_register, SymbolicType.register_internal),
    ("rflags", 85, 8, RegisterCategory.condensed_flags, SymbolicType.register_flag),
)
REGISTER_IDS = {name: reg_id for name, reg_id, *_ in REGISTERS}
# One x87 and one vector register, both zero throughout.
FLOAT_REGISTERS = (("st0", 174),)
VECTOR_REGISTERS = (("xmm0", 260, 16), ("zmm0", 196, 64))


def register_value(name, context):
    """The value of a register in the state before transition `context`."""
    values = {
        "rax": context,
        "rbx": data_slot_address(context),
        "rcx": 2 * context,
        "rdx": 0xDEAD0000 + context,
        "rsi": 0,
        "rdi": STRINGS[0]["value"].address.offset,
        "rbp": STACK_TOP - 0x10,
        "rsp": STACK_TOP - 0x100 - 8 * (context % 16),
        "rip": pc(context),
        "cs": 0x33,
        "ds": 0,
        "es": 0,
        "ss": 0x2B,
        "fs": 0,
        "gs": 0,
        "cr3": process_at(context).asid,
        "rflags": 0x202 | (0x40 if context % 2 else 0),
    }
    return values[name]
