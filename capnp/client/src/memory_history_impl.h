#pragma once
// The bodies of the memory-history client, for the accessor that makes the view.

#include <utility>

#include "memory_history.capnp.h"

#include "capnp/client/src/feature.h"
#include "capnp/client/src/kept_pages.h"
#include "capnp/client/src/memory_history.h"

namespace tormo::network::memhist::impl {

class MemoryHistoryView final : public FeatureBody<gen::memhist::MemoryHistoryView> {
public:
    using FeatureBody::FeatureBody;
};

// Besides its capability, a query keeps what next_n was handed and did not deliver.
class Query final : public FeatureBody<gen::memhist::Query> {
public:
    Query(Client client, ConnectionLink connection)
        : FeatureBody(kj::mv(client), std::move(connection)), kept(this->connection()) {}

    KeptPages<MemoryAccess, gen::memhist::Query::NextNResults> kept;
};

}  // namespace tormo::network::memhist::impl
