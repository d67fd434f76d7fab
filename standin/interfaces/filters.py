"""Filters: hands out the unfiltered view of the recording."""

from standin.interfaces import filter_view

FILE, NAME = "filter.capnp", "Filters"


def serve(connection):
    def all_view(call):
        call.results.view = filter_view.serve(connection)

    return connection.typed(FILE, NAME, {"all": all_view})
