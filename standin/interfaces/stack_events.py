"""StackEvents: the stack frames of the recording (`recording.FRAMES`). Children are paged
with a cursor that is the index of the next child to give."""

from standin import recording
from standin.failures import server_failure
from standin.interfaces import call_tree, events_iterator
from standin.interfaces.cursor import Cursor

FILE, NAME = "stack_events.capnp", "StackEvents"


def serve(connection):
    def calltree(call):
        call.results.calltree = call_tree.serve(connection)

    def frames_at_ctx(call):
        context = call.params.context
        if context > recording.TRANSITION_COUNT:
            raise server_failure(f"Invalid context id {context}")
        innermost = recording.frame_at(context)
        frames = [] if innermost is None else [innermost] + recording.frame_ancestors(innermost["id"])
        fill_frames(call.results, frames[: call.params.limit])

    def frame_ancestors(call):
        fill_frames(call.results, recording.frame_ancestors(frame_id(call.params.event))[: call.params.limit])

    def children_frames(call):
        children = recording.frame_children(frame_id(call.params.parent))
        if call.params.reversed:
            children.reverse()
        given = call.params.cursor
        cursor = Cursor(children, given.some if given.which() == "some" else 0)
        fill_frames(call.results, cursor.take(call.params.limit))
        set_maybe(call.results.init("nextCursor"), None if cursor.at_end() else cursor.position)

    def descendant_events_iterator(call):
        call.results.iterator = events_iterator.serve(connection, frame_id(call.params.parent))

    return connection.typed(
        FILE,
        NAME,
        {
            "calltree": calltree,
            "framesAtCtx": frames_at_ctx,
            "frameAncestors": frame_ancestors,
            "childrenFrames": children_frames,
            "descendantEventsIterator": descendant_events_iterator,
        },
    )


def frame_id(value):
    if value not in recording.FRAMES:
        raise server_failure(f"Unknown frame start id {value}")
    return value


def fill_frames(results, frames):
    for builder, frame in zip(results.init("frames", len(frames)), frames):
        fill_frame(builder, frame)


def set_maybe(builder, value):
    if value is None:
        builder.none = None
    else:
        builder.some = value


def fill_frame(builder, frame):
    builder.firstContext = frame["begin"]
    builder.lastContext = frame["end"] - 1
    builder.firstExecutedContext = frame["begin"]
    start = builder.init("start")
    start.id, start.stack, start.type = frame["id"], frame["stack"], int(frame["start_type"])
    set_maybe(start.init("transition"), frame["start_transition"])
    set_maybe(start.init("trampoline"), frame["trampoline"])
    end = builder.init("end")
    end.frameStartId, end.stack, end.type = frame["id"], frame["stack"], int(frame["end_type"])
    set_maybe(end.init("transition"), frame["end_transition"])
    set_maybe(builder.init("parent"), frame["parent"])
