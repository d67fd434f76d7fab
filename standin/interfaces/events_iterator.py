"""EventsIterator: the events below one frame (`recording.descendant_events`), from a
position kept here. A seek without a frame goes past the end of the innermost frame opened
and not yet closed at the position; with none open, to the end of the iteration."""

from standin import recording
from standin.failures import server_failure
from standin.interfaces import stack_events
from standin.interfaces.cursor import Cursor

FILE, NAME = "stack_events/events_iterator.capnp", "EventsIterator"


def serve(connection, parent):
    events = Cursor(recording.descendant_events(parent))

    def next_events(call):
        batch = events.take(call.params.limit)
        for builder, (kind, item) in zip(call.results.init("events", len(batch)), batch):
            if kind in ("frameStart", "frameEnd"):
                stack_events.fill_frame(builder.init(kind), item)
            else:
                target = builder.init(kind)
                target.id, target.stack, target.transition = item["id"], item["stack"], item["transition"]

    def seek_to_end_of_frame(call):
        given = call.params.parent
        frame = given.some if given.which() == "some" else innermost_open()
        if frame is None:
            events.position = len(events.items)
            return
        end = next(
            (i for i, (kind, item) in enumerate(events.items) if kind == "frameEnd" and item["id"] == frame), None
        )
        if end is None:
            raise server_failure(f"Frame {frame} is not below frame {parent}")
        events.position = max(events.position, end + 1)

    def innermost_open():
        opened = []
        for kind, item in events.items[: events.position]:
            if kind == "frameStart":
                opened.append(item["id"])
            elif kind == "frameEnd":
                opened.remove(item["id"])
        return opened[-1] if opened else None

    return connection.typed(FILE, NAME, {"events": next_events, "seekToEndOfFrame": seek_to_end_of_frame})
