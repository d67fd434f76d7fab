"""The data of one transition, against the stand-in's recording."""

import pytest

import tormo_api as t
from docstring_table import method_doc, shown
from standin import recording as rec


def test_docstring():
    assert shown(t.tormo_connection.transition_data) == method_doc(
        (
            "transition_data( (tormo_connection)self, (int)transition_id) -> TransitionData",
            "Get the transition data at the specified id\n\n@param transition_id Unique id of the transition in the trace",
        )
    )


def expected(transition):
    """(pc, is_instruction, data, instruction text, exception text) as the recording has it."""
    recorded = rec.transition_data(transition)
    if "instruction" in recorded:
        data, text = recorded["instruction"]
        return recorded["pc"], True, data, text, ""
    description, related = recorded["interrupt"]
    data, text = related or (b"", "")
    return recorded["pc"], False, data, text, description


# An instruction, an interrupt with its related instruction (a page fault), one without.
@pytest.mark.parametrize("transition", [0, 2999, 999, 1999])
def test_transition_data_follows_the_recording(connection, transition):
    data = connection.transition_data(transition_id=transition)
    assert (
        data.pc.offset,
        data.is_instruction,
        bytes(data.data.to_bytearray),
        data.instruction_description,
        data.exception_description,
    ) == expected(transition)
    assert data.mode == t.Mode.x86_64


def test_a_transition_past_the_recording_fails_and_the_connection_goes_on(connection):
    with pytest.raises(RuntimeError, match=f"Invalid transition id {rec.TRANSITION_COUNT}"):
        connection.transition_data(rec.TRANSITION_COUNT)
    assert connection.transition_data(1).is_instruction


def test_after_disconnect_the_trace_is_gone(standin, connection):
    connection.disconnect()
    with pytest.raises(RuntimeError) as failure:
        connection.transition_data(0)
    assert str(failure.value) == "bad optional access"
