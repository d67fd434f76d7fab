@0xc24c3862b6cda870;

# Frames of the call stacks seen along the trace and the events that open and close them.
# The optional structs put `some` first: an absent one reads as `some` 0.

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("tormo::network::gen::stack_events");

using import "/trace/types.capnp".MaybeTransitionId;

enum FrameStartType {
  call @0;
  interrupt @1;
  manual @2;
  damaged @3;
  unknown @4;
}

struct MaybeFrameStartId {
  union {
    some @0 :UInt64;
    none @1 :Void;
  }
}

struct FrameStart {
  id @0 :UInt64;  # frames, children and iterators are addressed by it
  stack @1 :UInt64;
  type @2 :FrameStartType;
  transition @3 :MaybeTransitionId;
  trampoline @4 :MaybeTransitionId;
}

enum FrameEndType {
  explicit @0;
  manual @1;
  afterTrace @2;
}

struct FrameEnd {
  frameStartId @0 :UInt64;
  stack @1 :UInt64;
  type @2 :FrameEndType;
  transition @3 :MaybeTransitionId;
}

struct Frame {
  firstContext @0 :UInt64;          # of the frame or one of its children
  lastContext @1 :UInt64;           # of the frame or one of its children
  firstExecutedContext @2 :UInt64;  # of the frame itself
  start @3 :FrameStart;
  end @4 :FrameEnd;
  parent @5 :MaybeFrameStartId;
}

struct StackEnter {
  id @0 :UInt64;
  stack @1 :UInt64;
  transition @2 :UInt64;
}

struct StackLeave {
  id @0 :UInt64;
  stack @1 :UInt64;
  transition @2 :UInt64;
}

struct Event {
  union {
    frameStart @0 :Frame;
    frameEnd @1 :Frame;
    stackEnter @2 :StackEnter;
    stackLeave @3 :StackLeave;
  }
}
