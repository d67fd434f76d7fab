"""Context: the machine state before one transition; its memory reads and writes.

Writes are kept per context for the life of the server (until `reset`) and read back by
later reads at the same context."""

from standin import recording
from standin.failures import server_failure
from standin.interfaces import addresses, ossi_context

FILE, NAME = "trace/types.capnp", "Context"

# Bounds on what one read or write may cost the stand-in.
MAX_SIZE = 1 << 20


def serve(connection, context):
    written = connection.control.state.context_writes.setdefault(context, {})

    def context_id(call):
        call.results.id = context

    def read_virtual(call):
        size = call.params.size
        if size > MAX_SIZE:
            raise server_failure(f"Read of {size} bytes is too large")
        call.results.data = recording.read_virtual_mapped(addresses.linear(call.params.address), size, context, written)

    def write_physical(call):
        address = call.params.address
        call.results.success = store(call.params.buffer, lambda offset: address + offset)

    def write_virtual(call):
        start = addresses.linear(call.params.address)
        call.results.success = store(call.params.buffer, lambda offset: recording.translate(start + offset))

    def store(buffer, physical_of):
        """Writes the buffer's bytes at the physical addresses of its offsets, all or nothing:
        false when one of them is unmapped or outside the recorded physical memory."""
        data = bytes(buffer)
        if len(data) > MAX_SIZE:
            raise server_failure(f"Write of {len(data)} bytes is too large")
        physical_addresses = [physical_of(offset) for offset in range(len(data))]
        if any(p is None or not recording.in_physical_memory(p, 1) for p in physical_addresses):
            return False
        written.update(zip(physical_addresses, data))
        return True

    def ossi(call):
        call.results.ossi = ossi_context.serve(connection, context)

    return connection.typed(
        FILE,
        NAME,
        {
            "id": context_id,
            "readVirtual": read_virtual,
            "writePhysical": write_physical,
            "writeVirtual": write_virtual,
            "ossi": ossi,
        },
    )
