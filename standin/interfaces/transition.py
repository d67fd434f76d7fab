"""Transition: one transition of the recording and what it executed."""

from standin import recording
from standin.interfaces import context as context_interface

FILE, NAME = "trace/types.capnp", "Transition"


def serve(connection, transition):
    def transition_id(call):
        call.results.id = transition

    def context_before(call):
        call.results.context = context_interface.serve(connection, transition)

    def context_after(call):
        call.results.context = context_interface.serve(connection, transition + 1)

    def transition_data(call):
        fill_transition_data(call.results.init("result"), recording.transition_data(transition))

    return connection.typed(
        FILE,
        NAME,
        {
            "id": transition_id,
            "contextBefore": context_before,
            "contextAfter": context_after,
            "transitionData": transition_data,
        },
    )


def fill_transition_data(result, data):
    result.init("pc").linear = data["pc"]
    result.mode = int(data["mode"])
    if "instruction" in data:
        fill_instruction(result.init("instruction"), data["instruction"])
        return
    description, related = data["interrupt"]
    interrupt = result.init("interrupt")
    interrupt.str = description
    if related is None:
        interrupt.init("relatedInstruction").none = None
    else:
        fill_instruction(interrupt.init("relatedInstruction").init("some"), related)


def fill_instruction(builder, instruction):
    builder.data, builder.str = instruction
