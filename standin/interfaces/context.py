"""Context: the machine state before one transition; its memory reads and writes.

Writes are kept per context for the life of the server (until `reset`) and read back by
later reads at the same context."""

from standin import recording
from standin.failures import server_failure
from standin.interfaces import addresses

FILE, NAME = "trace/types.capnp", "Context"

# Bounds on what one read may cost the stand-in.
MAX_READ_SIZE = 1 << 20


def serve(connection, context):
    written = connection.control.state.context_writes.setdefault(context, {})

    def context_id(call):
        call.results.id = context

    def read_virtual(call):
        size = call.params.size
        if size > MAX_READ_SIZE:
            raise server_failure(f"Read of {size} bytes is too large")
        call.results.data = recording.read_virtual_mapped(addresses.linear(call.params.address), size, context, written)

    def write_physical(call):
        data = bytes(call.params.buffer)
        address = call.params.address
        ok = recording.in_physical_memory(address, len(data))
        if ok:
            write(address, data)
        call.results.success = ok

    def write_virtual(call):
        data = bytes(call.params.buffer)
        start = addresses.linear(call.params.address)
        physical = [recording.translate(start + i) for i in range(len(data))]
        ok = None not in physical
        if ok:
            for at, byte in zip(physical, data):
                written[at] = byte
        call.results.success = ok

    def write(physical, data):
        for i, byte in enumerate(data):
            written[physical + i] = byte

    return connection.typed(FILE, NAME, {
        "id": context_id, "readVirtual": read_virtual, "writePhysical": write_physical,
        "writeVirtual": write_virtual})
