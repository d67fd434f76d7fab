"""Bookmarks: transitions marked with a description, kept for every connection (see
collection.py for what every collection does)."""

from standin import recording
from standin.failures import server_failure
from standin.interfaces import collection
from standin.interfaces.collection import Collection, already_deleted

FILE, NAME = "bookmark.capnp", "Bookmarks"


def serve(connection):
    state = connection.control.shared.setdefault(NAME, Collection("bookmark"))

    def fill(builder, bookmark_id):
        transition, description = state.items[bookmark_id]
        builder.id, builder.trId, builder.description = bookmark_id, transition, description

    def edits(bookmark_id):
        def edit_description(call):
            if bookmark_id not in state.items:
                return already_deleted(call)
            description = call.params.description
            state.items[bookmark_id] = (state.items[bookmark_id][0], description)
            call.results.init("result").ok = None

            def told(request):
                request.id, request.newDescription = bookmark_id, description

            return state.subscribers.notify("descriptionEdited", told)

        return {"editDescription": edit_description}

    handlers, added = collection.serve(connection, FILE, NAME, state, fill, edits)

    def add(call):
        transition = call.params.trId
        if transition >= recording.TRANSITION_COUNT:
            raise server_failure(f"Invalid transition id {transition}")
        return added(call, (transition, call.params.description))

    return connection.typed(FILE, NAME, {**handlers, "add": add})
