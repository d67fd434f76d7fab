"""Stack methods: frames around a context, ancestors, children, and events iterators."""

import pytest

import tormo_api as t
from connection_checks import exactly
from standin import recording

FINISHED = "Could not find the stack events iterator; did the iterator finish?"
NOT_FOUND = "Could not find the stack events iterator"
ABSENT = "Stack events feature not available"


@pytest.fixture
def connection(standin):
    connection = t.tormo_connection(port=standin.port)
    yield connection
    connection.disconnect()


def fields(frame):
    """Every field of a frame, its start and its end."""
    start, end = frame.start, frame.end
    return (
        (frame.first_context_id, frame.last_context_id, frame.first_executed_context_id),
        (start.id, start.stack_id, int(start.type), start.transition_id.value, start.trampoline_transition_id.value),
        (end.frame_start_id, end.stack_id, int(end.type), end.transition_id.value),
        frame.parent_frame_start_id.value,
    )


def recorded(f):
    """The fields of a frame of the recording, as the stand-in sends them: its last context
    is the one before its end, its first executed context its first."""
    return (
        (f["begin"], f["end"] - 1, f["begin"]),
        (f["id"], f["stack"], f["start_type"], f["start_transition"], f["trampoline"]),
        (f["id"], f["stack"], f["end_type"], f["end_transition"]),
        f["parent"],
    )


def test_frames_at_a_context_and_ancestors(connection):
    frames = connection.stack_get_frames_at_ctx(context_id=15, limit=10)
    assert [fields(frame) for frame in frames] == [recorded(recording.frame_at(15)), recorded(recording.FRAMES[1])]
    ancestors = connection.stack_get_frame_ancestors(frame_start_id=frames[0].start.id, limit=10)
    assert [fields(frame) for frame in ancestors] == [
        recorded(a) for a in recording.frame_ancestors(frames[0].start.id)
    ]


def test_children_are_paged_with_the_returned_cursor(connection):
    first = connection.stack_get_children_frames(1, t.OptionalUInt64(), 4, False)
    rest = connection.stack_get_children_frames(1, first.next_cursor, 100, False)
    children = [fields(frame) for frame in first.frames] + [fields(frame) for frame in rest.frames]
    assert children == [recorded(child) for child in recording.frame_children(1)]
    assert rest.next_cursor.value is None


def test_an_iterator_is_drained_to_its_end_and_frees_its_handle(connection):
    total = len(recording.descendant_events(1))
    handle = connection.stack_get_descendant_events_iterator(1)
    assert handle == 0
    assert len(connection.stack_events_iterator_get_events(handle, 0)) == 0
    assert len(connection.stack_events_iterator_get_events(handle, total - 2)) == total - 2
    assert len(connection.stack_events_iterator_get_events(handle, 10)) == 2
    with pytest.raises(RuntimeError, match=exactly(FINISHED)):
        connection.stack_events_iterator_get_events(handle, 10)
    with pytest.raises(RuntimeError, match=exactly(FINISHED)):
        connection.stack_events_iterator_seek_to_end_of_frame(handle, 1)
    with pytest.raises(RuntimeError, match=exactly(NOT_FOUND)):
        connection.stack_events_iterator_get_events(5, 1)
    connection.stack_events_iterator_cancel(5)
    assert connection.stack_get_descendant_events_iterator(1) == 0


def test_the_table_holds_2048_iterators(connection):
    for expected in range(2048):
        assert connection.stack_get_descendant_events_iterator(1) == expected
    with pytest.raises(RuntimeError, match="^Too many stack events iterators running$"):
        connection.stack_get_descendant_events_iterator(1)
    connection.stack_events_iterator_cancel(9)
    assert connection.stack_get_descendant_events_iterator(1) == 9


FEATURE_CALLS = {
    "frames at a context": lambda c: c.stack_get_frames_at_ctx(0, 1),
    "ancestors": lambda c: c.stack_get_frame_ancestors(1, 1),
    "children": lambda c: c.stack_get_children_frames(1, t.OptionalUInt64(), 1, False),
    "iterator": lambda c: c.stack_get_descendant_events_iterator(1),
}


@pytest.mark.parametrize("call", FEATURE_CALLS.values(), ids=FEATURE_CALLS.keys())
def test_without_the_feature_the_frame_methods_refuse(standin, call):
    assert standin.command(cmd="null", feature="stackEvents", on=True)["ok"]
    connection = t.tormo_connection(port=standin.port)
    with pytest.raises(RuntimeError, match=exactly(ABSENT)):
        call(connection)
    connection.disconnect()
