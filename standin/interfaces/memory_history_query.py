"""Query: a cursor over the accesses of a memory-history view, one or a batch at a time."""

from standin import recording
from standin.interfaces import addresses
from standin.interfaces.cursor import Cursor

FILE, NAME = "memory_history.capnp", "Query"


def serve(connection, steps):
    accesses = Cursor(recording.memory_history(steps))

    def next_access(call):
        target = call.results.init("access")
        taken = accesses.take(1)
        if taken:
            fill_access(target.init("some"), taken[0])
        else:
            target.none = None

    def next_n(call):
        batch = accesses.take(call.params.n)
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
