"""MemoryWatchers: named, described and typed ranges of memory, kept for every connection as
the clients sent them (see collection.py for what every collection does)."""

from standin.interfaces import collection
from standin.interfaces.collection import Collection, already_deleted

FILE, NAME = "memory_watcher.capnp", "MemoryWatchers"

# Edit method -> (the field of the data it changes, or None for all of it; its parameter; the
# notification sent and its parameter).
EDITS = {
    "editName": ("name", "name", "nameEdited", "newName"),
    "editDescription": ("description", "description", "descriptionEdited", "newDescription"),
    "editMemoryRange": ("memoryRange", "memoryRange", "memoryRangeEdited", "newMemoryRange"),
    "editType": ("type", "type", "typeEdited", "newType"),
    "editAllData": (None, "data", "allDataEdited", "newData"),
}
TEXTS = ("name", "description")


def serve(connection):
    state = connection.control.shared.setdefault(NAME, Collection("watcher"))

    def fill(builder, watcher_id):
        builder.id, builder.data = watcher_id, state.items[watcher_id]

    def edits(watcher_id):
        def change(field, parameter, notification, told):
            def handle(call):
                data = state.items.get(watcher_id)
                if data is None:
                    return already_deleted(call)
                value = getattr(call.params, parameter)
                if field not in TEXTS:
                    value = value.as_builder()
                if field is None:
                    state.items[watcher_id] = value
                else:
                    setattr(data, field, value)
                call.results.init("result").ok = None

                def fill_notification(request):
                    request.id = watcher_id
                    setattr(request, told, value)

                return state.subscribers.notify(notification, fill_notification)

            return handle

        return {method: change(*fields) for method, fields in EDITS.items()}

    handlers, added = collection.serve(connection, FILE, NAME, state, fill, edits)
    return connection.typed(FILE, NAME, {**handlers, "add": lambda call: added(call, call.params.data.as_builder())})
