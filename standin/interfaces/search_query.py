"""Query: one search of a pattern. Each advance covers `recording.SEARCH_STEP` transitions
whatever its time bound, calls the client's OnEvent once per event of those transitions,
waiting for each answer, and then answers. A callback that fails fails the advance, and the
search stays at that event. That failure comes after awaiting, so pycapnp frames its
description: the client reads `remote exception: message = std::exception: OnEvent.<method>
failed: <the callback's failure>`.

The OnEvent of a search's first advance is kept in the control (`search_callbacks`), where
an event rule reaches it later (`send_event`)."""

import capnp

from standin import recording
from standin.failures import server_failure
from standin.interfaces import addresses

FILE, NAME = "search_in_memory.capnp", "Query"

# Event kind -> OnEvent method, its parameter, and the event's fields besides the common ones.
CALLBACKS = {
    "new": ("onNew", "newEvent", {"startAddress": "start_address"}),
    "first_access": ("onFirstAccess", "firstAccess", {"startAddress": "start_address"}),
    "access": ("onAccess", "access", {"offset": "offset", "size": "size"}),
    "deletion": ("onDeletion", "deletion", {}),
}


def serve(connection, pattern, begin, end):
    events = recording.search_events(pattern, begin, end)
    delivered = 0
    reached = min(begin, end)
    known = False

    async def advance(call):
        nonlocal delivered, reached, known
        on_event = call.params.onEvent
        if not known:
            connection.control.search_callbacks.append(on_event)
            known = True
        target = min(reached + recording.SEARCH_STEP, end)
        while delivered < len(events) and events[delivered]["transition_id"] < target:
            await call_back(on_event, events[delivered])
            delivered += 1
        reached = target
        call.results.finished = reached >= end

    def progress(call):
        call.results.init("progress").currentTransitionId = reached

    return connection.typed(FILE, NAME, {"advance": advance, "progress": progress})


async def send_event(control, rule):
    """Calls the rule's event on the OnEvent of its search and waits for the client's answer."""
    callbacks = control.search_callbacks
    number = rule.search if rule.search is not None else len(callbacks)
    if not 1 <= number <= len(callbacks):
        raise server_failure(f"No search {number} has advanced")
    await call_back(callbacks[number - 1], rule.event)


async def call_back(on_event, event):
    method, parameter, fields = CALLBACKS[event["kind"]]
    request = getattr(on_event, f"{method}_request")()
    builder = request.init(parameter)
    builder.matchId = event["match_id"]
    builder.transitionId = event["transition_id"]
    for wire, name in fields.items():
        setattr(builder, wire, event[name])
    addresses.set_maybe(builder.init("virtualAddress"), event["virtual_address"])
    try:
        await request.send()
    except capnp.KjException as e:
        raise server_failure(f"OnEvent.{method} failed: {e.description}") from None
