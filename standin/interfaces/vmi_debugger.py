"""VmiDebugger: a live machine that does not really run. It starts paused; `resume` sets it
running, `step` stops it in the debugger, and `pause` stops it at the first breakpoint set,
if any (`breaking`), or merely pauses it. The status is kept for the life of the server
(until `reset`) and can also be set with the `vm-status` command."""

from standin.interfaces import breakpoints
from standin.recording import VmStatus

FILE, NAME = "debugger.capnp", "VmiDebugger"


def serve(connection):
    state = connection.control.state

    def resume(call):
        state.vm_status = VmStatus.running

    def step(call):
        state.vm_status = VmStatus.breaking

    def status(call):
        call.results.status = int(state.vm_status)

    def pause(call):
        result = call.results.init("result")
        if state.breakpoints:
            state.vm_status = VmStatus.breaking
            result.some = next(iter(state.breakpoints))
        else:
            state.vm_status = VmStatus.pausing
            result.none = None

    handlers = breakpoints.handlers(state)
    handlers.update({"resume": resume, "step": step, "status": status, "pause": pause})
    return connection.typed(FILE, NAME, handlers)
