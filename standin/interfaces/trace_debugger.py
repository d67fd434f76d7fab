"""TraceDebugger: steps through the recording along its stack frames (`recording.step`)."""

from standin import recording
from standin.interfaces import breakpoints

FILE, NAME = "debugger.capnp", "TraceDebugger"

STEPS = {"stepOut": "out", "stepOver": "over", "reverseStepOut": "reverse_out", "reverseStepOver": "reverse_over"}


def serve(connection):
    def stepper(kind):
        def handle(call):
            reached = recording.step(kind, call.params.transition)
            result = call.results.init("result")
            if reached is None:
                result.notInTrace = None
            else:
                result.ok = reached

        return handle

    handlers = breakpoints.handlers(connection.control.state)
    handlers.update({method: stepper(kind) for method, kind in STEPS.items()})
    return connection.typed(FILE, NAME, handlers)
