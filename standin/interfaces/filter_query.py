"""Query: walks the ranges of contexts that pass a view's filter. `range` gives the range
holding a context, `nextRange` the first range that begins after it, `previousRange` the
last one that ends at or before it."""

from standin import recording
from standin.interfaces import filter_view

FILE, NAME = "filter.capnp", "Query"


def serve(connection, hidden, ring):
    ranges = recording.filter_ranges(hidden, ring)

    def answer(call, found):
        target = call.results.init("range")
        if found is None:
            target.none = None
        else:
            some = target.init("some")
            some.begin, some.end = found

    def range_at(call):
        c = call.params.contextId
        answer(call, next((r for r in ranges if r[0] <= c < r[1]), None))

    def next_range(call):
        c = call.params.contextId
        answer(call, next((r for r in ranges if r[0] > c), None))

    def previous_range(call):
        c = call.params.contextId
        answer(call, next((r for r in reversed(ranges) if r[1] <= c), None))

    def view(call):
        call.results.view = filter_view.serve(connection, hidden, ring)

    return connection.typed(
        FILE,
        NAME,
        {
            "range": range_at,
            "nextRange": next_range,
            "previousRange": previous_range,
            "view": view,
            **filter_view.policy_handlers(hidden, ring),
        },
    )
