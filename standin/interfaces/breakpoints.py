"""DebuggerBase: the breakpoints that both debuggers keep, for the life of the server (until
`reset`)."""


def handlers(state):
    """The DebuggerBase methods, for a debugger's own handlers."""

    def add_breakpoint(call):
        call.results.breakpoint = state.add_breakpoint(call.params.pc)

    def del_breakpoint(call):
        call.results.deleted = state.breakpoints.pop(call.params.breakpointId, None) is not None

    def breakpoints(call):
        listed = call.results.init("breakpoints", len(state.breakpoints))
        for builder, (breakpoint_id, pc) in zip(listed, state.breakpoints.items()):
            builder.id, builder.pc = breakpoint_id, pc

    return {"addBreakpoint": add_breakpoint, "delBreakpoint": del_breakpoint, "breakpoints": breakpoints}
