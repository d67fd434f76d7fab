"""Stack classes: frame start and end events, enter/leave events, frames, events and a page of
children, all read/write, members of a class type reached as references into their owner."""

import pytest

import tormo_api as t
from class_checks import assert_assignment_refused, assert_enumeration

DOCSTRINGS = [
    (t.StackEventKind, "kind of a stack event"),
    (t.StackFrameStartType, "type of a stack frame start event"),
    (t.StackFrameEndType, "type of a stack frame end event"),
    (t.StackFrameStartEvent, "Structure containing information about a stack frame start event"),
    (t.StackFrameStartEvent.id, "The id of the event -> integer"),
    (t.StackFrameStartEvent.stack_id, "The id of the stack associated with the event -> integer"),
    (t.StackFrameStartEvent.type, "The type of the event -> StackFrameStartType"),
    (t.StackFrameStartEvent.transition_id, "The transition id of the event -> Optional[integer]"),
    (t.StackFrameStartEvent.trampoline_transition_id, "The transition id of the trampoline -> Optional[integer]"),
    (t.StackFrameEndEvent, "Structure containing information about a stack frame start event"),
    (t.StackFrameEndEvent.frame_start_id, "The id of the start associated with this event -> integer"),
    (t.StackFrameEndEvent.stack_id, "The id of the stack associated with the event -> integer"),
    (t.StackFrameEndEvent.type, "The type of the event -> StackFrameEndType"),
    (t.StackFrameEndEvent.transition_id, "The transition id of the event -> Optional[integer]"),
    (t.StackEnterLeaveEvent, "Structure containing information about a stack enter/leave event"),
    (t.StackEnterLeaveEvent.id, "The id of the event -> integer"),
    (t.StackEnterLeaveEvent.stack_id, "The id of the stack associated with the event -> integer"),
    (t.StackEnterLeaveEvent.transition_id, "The transition id of the event -> integer"),
    (t.StackFrame, "Structure containing information about a stack frame"),
    (
        t.StackFrame.first_context_id,
        "The first context where the frame or one of its children was executed -> integer",
    ),
    (t.StackFrame.last_context_id, "The last context where the frame or one of its children was executed -> integer"),
    (t.StackFrame.first_executed_context_id, "The first context where the frame was executed -> integer"),
    (t.StackFrame.start, "The start event associated with the frame -> StackFrameEndEvent"),
    (t.StackFrame.end, "The end event associated with the frame-> StackFrameEndEvent"),
    (t.StackFrame.parent_frame_start_id, "The ID of the frame start event of its parent -> Optional[integer]"),
    (t.vector_of_StackFrame, None),
    (t.StackEvent, "Structure containing information about a stack event"),
    (t.StackEvent.kind, "The kind of event -> StackEventKind"),
    (t.StackEvent.frame, "The frame associated with the event -> StackFrame"),
    (t.StackEvent.stack_event, "The stack enter/leave event -> StackEnterLeaveEvent"),
    (t.vector_of_StackEvent, None),
    (t.StackChildrenResult, "Structure containing the result of a retrieve of children"),
    (t.StackChildrenResult.frames, "The children frames -> List[StackFrame]"),
    (t.StackChildrenResult.next_cursor, "The cursor to use to retrive the next results -> Optional[ChildrenCursor]"),
]


@pytest.mark.parametrize("documented, docstring", DOCSTRINGS, ids=str)
def test_docstrings(documented, docstring):
    assert documented.__doc__ == docstring


ENUMERATIONS = [
    (t.StackEventKind, [("FrameStart", 0), ("FrameEnd", 1), ("StackEnter", 2), ("StackLeave", 3)]),
    (t.StackFrameStartType, [("Call", 0), ("Interrupt", 1), ("Manual", 2), ("Damaged", 3), ("Unknown", 4)]),
    (t.StackFrameEndType, [("Explicit", 0), ("Manual", 1), ("AfterTrace", 2)]),
]


@pytest.mark.parametrize("enumeration, values", ENUMERATIONS, ids=lambda value: getattr(value, "__name__", None))
def test_enumerations(enumeration, values):
    assert_enumeration(enumeration, values)


def test_defaults():
    frame = t.StackFrame()
    assert (frame.first_context_id, frame.last_context_id, frame.first_executed_context_id) == (0, 0, 0)
    assert (frame.start.id, frame.start.stack_id, frame.start.type) == (0, 0, t.StackFrameStartType.Call)
    assert (frame.start.transition_id.value, frame.start.trampoline_transition_id.value) == (None, None)
    end = (frame.end.frame_start_id, frame.end.type, frame.end.transition_id.value)
    assert end == (0, t.StackFrameEndType.Explicit, None)
    assert frame.parent_frame_start_id.value is None

    event = t.StackEvent()
    assert (event.kind, event.frame.start.type) == (t.StackEventKind.FrameStart, t.StackFrameStartType.Call)
    assert (event.stack_event.id, event.stack_event.stack_id, event.stack_event.transition_id) == (0, 0, 0)

    children = t.StackChildrenResult()
    assert (len(children.frames), children.next_cursor.value) == (0, None)


def test_changes_through_members_reach_the_owner():
    frame = t.StackFrame()
    frame.start.transition_id.value = 42
    frame.end.type = t.StackFrameEndType.AfterTrace
    assert (frame.start.transition_id.value, frame.end.type) == (42, t.StackFrameEndType.AfterTrace)

    children = t.StackChildrenResult()
    children.frames.append(frame)
    children.frames[0].parent_frame_start_id.value = 7
    events = t.vector_of_StackEvent()
    events.append(t.StackEvent())
    events[0].frame = children.frames[0]
    events[0].frame.first_context_id = 3
    assert children.frames[0].parent_frame_start_id.value == 7
    assert (events[0].frame.parent_frame_start_id.value, events[0].frame.first_context_id) == (7, 3)
    assert children.frames[0].first_context_id == 0


@pytest.mark.parametrize(
    "owner, name, value, error",
    [
        (t.StackFrameStartEvent, "id", -1, OverflowError),
        (t.StackFrameStartEvent, "id", 2**64, OverflowError),
        (t.StackFrameStartEvent, "type", t.StackFrameEndType.Manual, TypeError),
        (t.StackFrame, "start", t.StackFrameEndEvent(), TypeError),
        (t.StackEvent, "kind", 1, TypeError),
    ],
)
def test_wrong_assignments_are_refused(owner, name, value, error):
    assert_assignment_refused(owner, name, value, error)


def with_transition(transition):
    frame = t.StackFrame()
    frame.start.transition_id.value = transition
    return frame


def test_membership_of_frames_compares_every_field():
    frames = t.vector_of_StackFrame()
    frames.append(with_transition(5))
    assert with_transition(5) in frames
    assert with_transition(6) not in frames
    assert t.StackFrame() not in frames


def test_membership_of_events_compares_the_part_their_kind_names():
    def event(kind, frame_transition, stack_transition):
        made = t.StackEvent()
        made.kind = kind
        made.frame = with_transition(frame_transition)
        made.stack_event.transition_id = stack_transition
        return made

    events = t.vector_of_StackEvent()
    events.append(event(t.StackEventKind.FrameEnd, 1, 2))
    events.append(event(t.StackEventKind.StackEnter, 3, 4))
    assert event(t.StackEventKind.FrameEnd, 1, 99) in events
    assert event(t.StackEventKind.FrameEnd, 99, 2) not in events
    assert event(t.StackEventKind.StackEnter, 99, 4) in events
    assert event(t.StackEventKind.StackLeave, 3, 4) not in events
