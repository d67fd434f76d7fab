#pragma once
// The bodies of the memory-history client, for the accessor that makes the view.

#include "memory_history.capnp.h"

#include "capnp/client/src/feature.h"
#include "capnp/client/src/memory_history.h"

namespace tormo::network::memhist::impl {

class MemoryHistoryView final : public FeatureBody<gen::memhist::MemoryHistoryView> {
public:
    using FeatureBody::FeatureBody;
};

class Query final : public FeatureBody<gen::memhist::Query> {
public:
    using FeatureBody::FeatureBody;
};

}  // namespace tormo::network::memhist::impl
