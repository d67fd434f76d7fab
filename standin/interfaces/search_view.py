"""SearchView: the search of byte patterns, over the whole recording or a range of it."""

from standin import recording
from standin.interfaces import search_query

FILE, NAME = "search_in_memory.capnp", "SearchView"


def serve(connection, begin=0, end=recording.TRANSITION_COUNT):
    def filter_by_transition(call):
        r = call.params.range
        call.results.filteredView = serve(connection, r.begin, r.end)

    def query(call):
        call.results.query = search_query.serve(connection, bytes(call.params.pattern), begin, end)

    return connection.typed(FILE, NAME, {"filterByTransition": filter_by_transition, "query": query})
