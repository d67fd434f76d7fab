#pragma once
// Python classes of the values that four features of the server hand out: the events of a
// search in memory, the accesses of the memory history, the data of a transition of the
// trace, and the ranges of a filter. Read-only values: the only constructor makes the
// default one.

namespace tormo::network::search_in_memory {
void register_capnp_search_in_memory();
}

namespace tormo::network::memhist {
void register_capnp_memory_history();
}

namespace tormo::network::trace {
void register_capnp_trace();
}

namespace tormo::network::filter {
void register_capnp_filter();
}
