@0xb119738e684cf381;

# The history of memory accesses of the trace: views narrow or order it, queries walk a view.

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("tormo::network::gen::memhist");

using Types = import "/trace/types.capnp";

enum Order {
  unordered @0;
  ascending @1;
  descending @2;
}

struct MemoryAccess {
  rowid @0 :UInt64;
  transition @1 :UInt64;
  physicalAddress @2 :UInt64;
  virtualAddress @3 :Types.MaybeVirtualAddress;
  size @4 :UInt64;
  operation @5 :Operation;

  enum Operation {
    unknown @0;
    read @1;
    write @2;
    execute @3;
  }
}

struct MaybeMemoryAccess {
  union {
    some @0 :MemoryAccess;
    none @1 :Void;  # the end of the history
  }
}

interface MemoryHistoryView {
  struct OperationFilter {
    read @0 :Bool;
    write @1 :Bool;
    execute @2 :Bool;
  }

  # Each narrowing or ordering answers a new view; the receiving view is unchanged.
  filterByTransition @0 (range :Types.TransitionRange) -> (filteredView :MemoryHistoryView);
  filterByPhysicalAddress @1 (range :Types.PhysicalAddressRange)
                          -> (filteredView :MemoryHistoryView);
  filterByOperation @2 (operations :OperationFilter) -> (filteredView :MemoryHistoryView);
  orderByTransition @3 (order :Order) -> (orderedView :MemoryHistoryView);
  query @4 () -> (query :Query);
}

interface Query {
  next @0 () -> (access :MaybeMemoryAccess);
  nextN @1 (n :UInt64) -> (accesses :List(MemoryAccess));  # fewer than `n` at the end
}
