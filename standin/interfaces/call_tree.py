"""CallTree: the children of a frame as a tree of frame-start nodes, with a hole for the
children past `maxChildren`. The other slices are not served."""

from standin import recording
from standin.interfaces import stack_events

FILE, NAME = "stack_events/calltree.capnp", "CallTree"


def serve(connection):
    def children(call):
        parent = stack_events.frame_id(call.params.parent)
        found = recording.frame_children(parent)
        shown = found[: call.params.maxChildren]
        left_out = found[len(shown) :]
        tree = call.results.init("children")
        tree.stackId = recording.FRAMES[parent]["stack"]
        nodes = tree.init("nodes", len(shown) + (1 if left_out else 0))
        for node, frame in zip(nodes, shown):
            start = node.init("frameStart")
            start.id, start.parent, start.context = frame["id"], parent, frame["begin"]
            start.hasTrampoline = frame["trampoline"] is not None
            start.trampolineContext = frame["trampoline"] or 0
            start.type = int(frame["start_type"])
        if left_out:
            hole = nodes[len(shown)].init("hole")
            hole.parent, hole.count = parent, len(left_out)
            setattr(hole, "from", left_out[0]["id"])  # a Python keyword
            hole.to = left_out[-1]["id"]

    return connection.typed(FILE, NAME, {"children": children})
