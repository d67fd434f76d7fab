@0x9f8f61abcceeae5e;

# Stack frames and events of the trace; hands out the call tree and event iterators.

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("tormo::network::gen");

using import "/stack_events/calltree.capnp".CallTree;
using import "/stack_events/events_iterator.capnp".EventsIterator;
using import "/stack_events/types.capnp".Frame;

interface StackEvents {
  # A paging cursor; `some` first, so an absent one reads as `some` 0. The first page is
  # asked for with an explicit `none`.
  struct MaybeChildrenCursor {
    union {
      some @0 :UInt64;
      none @1 :Void;
    }
  }

  calltree @0 () -> (calltree :CallTree);
  framesAtCtx @1 (context :UInt64, limit :UInt64) -> (frames :List(Frame));
  frameAncestors @2 (event :UInt64, limit :UInt64) -> (frames :List(Frame));
  childrenFrames @3 (parent :UInt64, cursor :MaybeChildrenCursor, limit :UInt64, reversed :Bool)
                 -> (frames :List(Frame), nextCursor :MaybeChildrenCursor);
  descendantEventsIterator @4 (parent :UInt64) -> (iterator :EventsIterator);
}
