@0xc3a774c4f6b6f0e2;

# Search of a byte pattern through the memory of the whole trace. The client drives a
# search with repeated `Query.advance` calls; while one is pending the server reports each
# event on a match through the `OnEvent` capability that the call carries.

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("tormo::network::gen::search_in_memory");

using Types = import "/trace/types.capnp";

interface SearchView {
  filterByTransition @0 (range :Types.TransitionRange) -> (filteredView :SearchView);
  query @1 (pattern :Data) -> (query :Query);
}

interface Query {
  # `milliseconds` is roughly the longest the call blocks; it returns as soon as the search
  # is over, with `finished` set.
  advance @0 (onEvent :OnEvent, milliseconds :UInt64) -> (finished :Bool);
  progress @1 () -> (progress :Progress);
}

# A match written.
struct NewEvent {
  matchId @0 :UInt64;
  transitionId @1 :UInt64;
  startAddress @2 :UInt64;
  virtualAddress @3 :Types.MaybeVirtualAddress;  # an absent one reads as `some`
}

# A previously unknown match read.
struct FirstAccessEvent {
  matchId @0 :UInt64;
  transitionId @1 :UInt64;
  startAddress @2 :UInt64;
  virtualAddress @3 :Types.MaybeVirtualAddress;
}

# An existing match read.
struct AccessEvent {
  matchId @0 :UInt64;
  transitionId @1 :UInt64;
  offset @2 :UInt64;
  size @3 :UInt64;
  virtualAddress @4 :Types.MaybeVirtualAddress;
}

# An existing match overwritten.
struct DelEvent {
  matchId @0 :UInt64;
  transitionId @1 :UInt64;
  virtualAddress @2 :Types.MaybeVirtualAddress;
}

struct Progress {
  currentTransitionId @0 :UInt64;
}

interface OnEvent {
  onNew @0 (newEvent :NewEvent) -> ();
  onFirstAccess @1 (firstAccess :FirstAccessEvent) -> ();
  onAccess @2 (access :AccessEvent) -> ();
  onDeletion @3 (deletion :DelEvent) -> ();
}
