"""Stack frames. Each STACK_SWITCH_PERIOD contexts run on their own stack (ids from 1) under
one root frame opened by the switch; every CHILD_PERIOD contexts the root calls a child,
which calls a grandchild. A frame's id is its first context + 1; its end is the context
after its return (excluded). A trace debugger steps over and out of these frames."""

import enum

from standin.recording.layout import TRANSITION_COUNT

STACK_SWITCH_PERIOD = 500
CHILD_PERIOD = 50
CHILDREN_PER_ROOT = STACK_SWITCH_PERIOD // CHILD_PERIOD
STACK_EVENT_BASE = 1_000_000


class FrameStartType(enum.IntEnum):
    call, interrupt, manual, damaged, unknown = range(5)


class FrameEndType(enum.IntEnum):
    explicit, manual, after_trace = range(3)


def previous_stack_switch(context):
    last = (context - 1) // STACK_SWITCH_PERIOD * STACK_SWITCH_PERIOD
    return last if context > 0 and last > 0 else None


def next_stack_switch(context):
    following = (context // STACK_SWITCH_PERIOD + 1) * STACK_SWITCH_PERIOD
    return following if following < TRANSITION_COUNT else None


def _frame(begin, end, stack, parent, start_type, trampoline=None):
    at_end = end >= TRANSITION_COUNT
    return dict(
        id=begin + 1,
        begin=begin,
        end=end,
        stack=stack,
        parent=parent,
        start_type=start_type,
        start_transition=begin - 1 if begin > 0 else None,
        trampoline=trampoline,
        end_type=FrameEndType.after_trace if at_end else FrameEndType.explicit,
        end_transition=None if at_end else end - 1,
    )


def _frames():
    frames = []
    for k in range(TRANSITION_COUNT // STACK_SWITCH_PERIOD):
        base, stack = k * STACK_SWITCH_PERIOD, k + 1
        root = _frame(base, base + STACK_SWITCH_PERIOD, stack, None, FrameStartType.manual)
        frames.append(root)
        for j in range(CHILDREN_PER_ROOT):
            at = base + CHILD_PERIOD * j
            child = _frame(
                at + 10, at + 40, stack, root["id"], FrameStartType.call, trampoline=at + 8 if j == 3 else None
            )
            grandchild = _frame(
                at + 20, at + 30, stack, child["id"], FrameStartType.interrupt if j == 7 else FrameStartType.call
            )
            frames += [child, grandchild]
    return {f["id"]: f for f in frames}


FRAMES = _frames()


def frame_children(frame_id):
    return [f for f in FRAMES.values() if f["parent"] == frame_id]


def frame_at(context):
    """The innermost frame that holds the context, or None."""
    found = None
    for f in FRAMES.values():
        if f["begin"] <= context < f["end"] and (found is None or f["begin"] > found["begin"]):
            found = f
    return found


def frame_ancestors(frame_id):
    ancestors = []
    parent = FRAMES[frame_id]["parent"]
    while parent is not None:
        ancestors.append(FRAMES[parent])
        parent = FRAMES[parent]["parent"]
    return ancestors


def descendant_events(frame_id):
    """The events below a frame, in order: ("frameStart" | "frameEnd", frame) and
    ("stackLeave" | "stackEnter", dict(id, stack, transition)). The fifth child of every root
    leaves its stack for one context and comes back."""
    events = []

    def below(parent_id):
        for context, kind in stack_switches_in(parent_id):
            events.append(
                (
                    context,
                    1,
                    kind,
                    dict(id=STACK_EVENT_BASE + context, stack=FRAMES[parent_id]["stack"], transition=context),
                )
            )
        for f in frame_children(parent_id):
            events.append((f["begin"], 1, "frameStart", f))
            events.append((f["end"], 0, "frameEnd", f))
            below(f["id"])

    below(frame_id)
    events.sort(key=lambda e: (e[0], e[1]))
    return [(kind, item) for _, _, kind, item in events]


def stack_switches_in(frame_id):
    """(context, "stackLeave" | "stackEnter") of a frame itself: the fifth child of every root."""
    frame = FRAMES[frame_id]
    parent = FRAMES.get(frame["parent"])
    if parent is None or parent["parent"] is not None or (frame["begin"] - parent["begin"]) // CHILD_PERIOD != 5:
        return ()
    return ((frame["begin"] + 25, "stackLeave"), (frame["begin"] + 26, "stackEnter"))


def _is_call_target(frame):
    return frame["parent"] is not None


def step(kind, transition):
    """Where a trace-debugger step from `transition` leads, or None out of the trace."""
    if transition >= TRANSITION_COUNT or (kind.startswith("reverse") and transition == 0):
        return None
    if kind == "out":
        target = frame_at(transition)["end"]
    elif kind == "over":
        called = [f for f in FRAMES.values() if _is_call_target(f) and f["begin"] == transition + 1]
        target = called[0]["end"] if called else transition + 1
    elif kind == "reverse_out":
        target = frame_at(transition)["begin"] - 1
    else:
        returned = [f for f in FRAMES.values() if _is_call_target(f) and f["end"] == transition]
        target = returned[0]["begin"] - 1 if returned else transition - 1
    return target if 0 <= target < TRANSITION_COUNT else None
