@0x8b1210c8221c0044;

# The debuggers a server may offer: the trace debugger of a recorded trace and the live
# debugger of a running virtual machine. Both keep their breakpoints through
# `DebuggerBase`, so breakpoint calls carry `DebuggerBase`'s id whatever the debugger.

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("tormo::network::gen");

interface DebuggerBase {
  struct Breakpoint {
    id @0 :UInt64;
    pc @1 :UInt64;
  }

  addBreakpoint @0 (pc :UInt64) -> (breakpoint :UInt64);
  delBreakpoint @1 (breakpointId :UInt64) -> (deleted :Bool);
  breakpoints @2 () -> (breakpoints :List(Breakpoint));
}

interface TraceDebugger extends(DebuggerBase) {
  struct ReachedBreakpoint {
    context @0 :UInt64;
    breakpoint @1 :UInt64;
  }

  # `none` first: an absent answer means that no breakpoint was reached.
  struct MaybeReachedBreakpoint {
    union {
      none @0 :Void;
      some @1 :ReachedBreakpoint;
    }
  }

  struct StepResult {
    union {
      ok @0 :UInt64;  # the transition the step reaches
      notInTrace @1 :Void;
    }
  }

  # Each method starts from `transition`.
  next @0 (transition :UInt64) -> (result :MaybeReachedBreakpoint);
  previous @1 (transition :UInt64) -> (result :MaybeReachedBreakpoint);
  stepOut @2 (transition :UInt64) -> (result :StepResult);
  stepOver @3 (transition :UInt64) -> (result :StepResult);
  reverseStepOut @4 (transition :UInt64) -> (result :StepResult);
  reverseStepOver @5 (transition :UInt64) -> (result :StepResult);
}

interface VmiDebugger extends(DebuggerBase) {
  enum Status {
    running @0;
    breaking @1;
    pausing @2;
    unknown @3;
  }

  # `none` first: an absent answer means no breakpoint.
  struct MaybeBreakpoint {
    union {
      none @0 :Void;
      some @1 :UInt64;
    }
  }

  resume @0 () -> ();
  step @1 () -> ();
  status @2 () -> (status :Status);
  pause @3 () -> (result :MaybeBreakpoint);
}

# The answer of `TormoServer.debugger`: which debugger depends on the kind of server.
struct Debugger {
  union {
    trace @0 :TraceDebugger;
    vmi @1 :VmiDebugger;
  }
}
