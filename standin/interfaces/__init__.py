"""The typed interfaces that the stand-in serves, one module each.

Each module names its schema file and interface (`FILE`, `NAME`) and has `serve(connection,
...)`, which gives the capability as `connection.typed(FILE, NAME, handlers)`. A handler
takes the call context and fills the results; an `async def` handler, or one that gives
an awaitable, may await (the client's callbacks, for one) before it answers. Rules, logging and null features apply to
every handler by themselves (see `server.Connection.dispatch`). pycapnp sets an enum field
from a plain int only, so a handler writes the recording's enumerations through `int()`.
"""

from standin.interfaces import (
    bookmarks,
    filters,
    memory_history_view,
    memory_watchers,
    ossi,
    prototypes,
    search_view,
    sessions,
    stack_events,
    trace,
)

# TormoServer method -> module of the interface it answers with, for the features served.
SERVED_FEATURES = {
    "trace": trace,
    "memoryHistory": memory_history_view,
    "searchInMemory": search_view,
    "ossi": ossi,
    "filters": filters,
    "stackEvents": stack_events,
    "prototypes": prototypes,
    "sessions": sessions,
    "bookmarks": bookmarks,
    "memoryWatchers": memory_watchers,
}
