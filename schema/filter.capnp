@0xd9070dfc839d15b7;

# Trace filters: views of the trace restricted to chosen processes and a processor ring,
# and queries that walk the context ranges passing a view's filter.

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("tormo::network::gen::filter");

using import "/ossi.capnp".Ossi;
using import "/trace/types.capnp".MaybeContextRange;

interface Filters {
  all @0 () -> (view :View);  # the unfiltered view
}

enum ProcessFilterPolicy {
  shown @0;
  hidden @1;
}

struct ProcessFilterPolicyList {
  entries @0 :List(Entry);

  struct Entry {
    id @0 :UInt64;
    process @1 :Ossi.Process;
    policy @2 :ProcessFilterPolicy;
  }
}

enum RingFilterPolicy {
  allRings @0;
  r3Only @1;
  r0Only @2;
}

interface View {
  filterByProcess @0 (processes :ProcessFilterPolicyList) -> (filteredView :View);
  filterByRing @1 (ring :RingFilterPolicy) -> (filteredView :View);
  processPolicies @2 () -> (processPolicies :ProcessFilterPolicyList);
  ringPolicy @3 () -> (ringPolicy :RingFilterPolicy);
  query @4 () -> (query :Query);
}

interface Query {
  # The range methods answer `none`, which is also what an absent range reads as, when there
  # is no such range.
  processPolicies @0 () -> (processPolicies :ProcessFilterPolicyList);
  ringPolicy @1 () -> (ringPolicy :RingFilterPolicy);
  range @2 (contextId :UInt64) -> (range :MaybeContextRange);
  nextRange @3 (contextId :UInt64) -> (range :MaybeContextRange);
  previousRange @4 (contextId :UInt64) -> (range :MaybeContextRange);
  view @5 () -> (view :View);
}
