"""MemoryHistoryView: a view of the memory history, narrowed and ordered step by step.

A view is the list of steps that made it from the whole history (`recording.memory_history`);
each narrowing or ordering answers a new view with one more step, and the view that receives
the call is unchanged."""

from standin.interfaces import memory_history_query

FILE, NAME = "memory_history.capnp", "MemoryHistoryView"


def serve(connection, steps=()):
    def narrowed(step):
        return serve(connection, steps + (step,))

    def filter_by_transition(call):
        r = call.params.range
        call.results.filteredView = narrowed(("transition", r.begin, r.end))

    def filter_by_physical_address(call):
        r = call.params.range
        call.results.filteredView = narrowed(("physical", r.begin, r.end))

    def filter_by_operation(call):
        o = call.params.operations
        call.results.filteredView = narrowed(("operation", o.read, o.write, o.execute))

    def order_by_transition(call):
        call.results.orderedView = narrowed(("order", call.params.order.raw))

    def query(call):
        call.results.query = memory_history_query.serve(connection, steps)

    return connection.typed(
        FILE,
        NAME,
        {
            "filterByTransition": filter_by_transition,
            "filterByPhysicalAddress": filter_by_physical_address,
            "filterByOperation": filter_by_operation,
            "orderByTransition": order_by_transition,
            "query": query,
        },
    )
