@0xf8cb83fc3ee423a1;

# The call tree around a context. The client passes the trees through without reading them.

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("tormo::network::gen::stack_events");

using import "/stack_events/types.capnp".FrameStartType;

interface CallTree {
  struct FrameStartNode {
    id @0 :UInt64;
    parent @1 :UInt64;
    context @2 :UInt64;
    hasTrampoline @3 :Bool;
    trampolineContext @4 :UInt64;
    type @5 :FrameStartType;
    inBacktrace @6 :Bool;
  }

  # A run of children that the answer leaves out.
  struct HoleNode {
    from @0 :UInt64;
    to @1 :UInt64;
    parent @2 :UInt64;
    count @3 :UInt64;
    more @4 :Bool;
  }

  struct Node {
    union {
      frameStart @0 :FrameStartNode;
      hole @1 :HoleNode;
    }
  }

  struct Tree {
    nodes @0 :List(Node);
    stackId @1 :UInt64;
  }

  enum Direction {
    forward @0;
    backward @1;
  }

  tree @0 (context :UInt64, maxSiblings :UInt64, maxAncestorsLevels :UInt64,
           maxAncestorsSiblings :UInt64) -> (tree :Tree);
  allChildrenBetween @1 (parent :UInt64, from :UInt64, to :UInt64) -> (children :Tree);
  childrenBetween @2 (parent :UInt64, from :UInt64, to :UInt64, maxChildren :UInt64,
                      direction :Direction) -> (children :Tree);
  children @3 (parent :UInt64, maxChildren :UInt64) -> (children :Tree);
  ancestors @4 (id :UInt64, maxLevels :UInt64, maxSiblings :UInt64) -> (ancestors :Tree);
}
