@0x8cc2c32ef5e6493f;

# The recorded trace, reached by transition or context identifier.

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("tormo::network::gen");

using Types = import "/trace/types.capnp";

interface Trace {
  transitionCount @0 () -> (transitionCount :UInt64);
  transition @1 (transitionId :UInt64) -> (transition :Types.Transition);
  # Both context methods answer a null capability when the transition has no such context.
  contextBefore @2 (transitionId :UInt64) -> (context :Types.Context);
  contextAfter @3 (transitionId :UInt64) -> (context :Types.Context);
  contextAt @4 (contextId :UInt64) -> (context :Types.Context);
}
