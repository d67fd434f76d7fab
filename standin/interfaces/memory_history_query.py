"""Query: a cursor over the accesses of a memory-history view, one or a batch at a time."""

from standin import recording
from standin.interfaces import addresses

FILE, NAME = "memory_history.capnp", "Query"


def serve(connection, steps):
    accesses = recording.memory_history(steps)
    position = 0

    def next_access(call):
        nonlocal position
        target = call.results.init("access")
        if position == len(accesses):
            target.none = None
            return
        fill_access(target.init("some"), accesses[position])
        position += 1

    def next_n(call):
        nonlocal position
        batch = accesses[position:position + call.params.n]
        position += len(batch)
        for builder, access in zip(call.results.init("accesses", len(batch)), batch):
            fill_access(builder, access)

    return connection.typed(FILE, NAME, {"next": next_access, "nextN": next_n})


def fill_access(builder, access):
    builder.rowid = access["row_id"]
    builder.transition = access["transition"]
    builder.physicalAddress = access["physical"]
    addresses.set_maybe(builder.init("virtualAddress"), access["virtual"])
    builder.size = access["size"]
    builder.operation = int(access["operation"])
