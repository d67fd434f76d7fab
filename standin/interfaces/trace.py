"""Trace: the recording, reached by transition or by context."""

from standin import recording
from standin.failures import server_failure
from standin.interfaces import context as context_interface
from standin.interfaces import transition as transition_interface

FILE, NAME = "trace.capnp", "Trace"


def serve(connection):
    def transition_count(call):
        call.results.transitionCount = recording.TRANSITION_COUNT

    def transition(call):
        call.results.transition = transition_interface.serve(connection, transition_id(call.params.transitionId))

    def context_before(call):
        t = call.params.transitionId
        if t < recording.TRANSITION_COUNT:
            call.results.context = context_interface.serve(connection, t)

    def context_after(call):
        t = call.params.transitionId
        if t < recording.TRANSITION_COUNT:
            call.results.context = context_interface.serve(connection, t + 1)

    def context_at(call):
        call.results.context = context_interface.serve(connection, context_id(call.params.contextId))

    return connection.typed(
        FILE,
        NAME,
        {
            "transitionCount": transition_count,
            "transition": transition,
            "contextBefore": context_before,
            "contextAfter": context_after,
            "contextAt": context_at,
        },
    )


def transition_id(t):
    if t >= recording.TRANSITION_COUNT:
        raise server_failure(f"Invalid transition id {t}")
    return t


def context_id(c):
    if c > recording.TRANSITION_COUNT:
        raise server_failure(f"Invalid context id {c}")
    return c
