"""Registers and memory of a recording at a few transitions, read through tormo_connection.

    python3 examples/replay_tour.py [host] [port]

With the stand-in server (`python3 -m standin --port 0`), the contexts below are the
states before transitions of its synthetic run: even transitions store rax at [rbx],
odd ones load it back.
"""

import sys

import tormo_api
from tormo_api.arch import amd64

CONTEXTS = (0, 1, 2, 1000)
SHOWN = (amd64.rax, amd64.rbx, amd64.rcx, amd64.rip, amd64.rsp)


def little_endian(byte_list: tormo_api.vector_of_unsigned_char) -> int:
    return int.from_bytes(bytes(byte_list.to_bytearray), "little")


def main() -> None:
    host = sys.argv[1] if len(sys.argv) > 1 else "localhost"
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 13370
    connection = tormo_api.tormo_connection(host, port)

    regions = connection.replay_available_physical_memory()
    print("physical memory:", ", ".join(f"{r.size:#x} bytes at {r.begin:#x}" for r in regions))

    for context_id in CONTEXTS:
        context = connection.replay_read_cpu_context(context_id)
        registers = {register.name: little_endian(context.registers[register]) for register in SHOWN}
        print(
            f"context {context_id} (address space {context.asid:#x}):",
            " ".join(f"{name}={value:#x}" for name, value in registers.items()),
        )
        slot = tormo_api.VirtualAddress(registers["rbx"])
        memory = connection.replay_read_virtual_buffer(context_id, slot, 8)
        print(f"  8 bytes at rbx: {bytes(memory.to_bytearray).hex(' ')}")

    code = connection.replay_read_partial_virtual_buffer(CONTEXTS[-1], tormo_api.VirtualAddress(0x401000), 16)
    print(f"16 bytes of code at 0x401000: {bytes(code.to_bytearray).hex(' ')}")
    connection.disconnect()


if __name__ == "__main__":
    main()
