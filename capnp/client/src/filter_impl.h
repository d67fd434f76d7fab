#pragma once
// The bodies of the filter clients, for the accessor that makes them.

#include "filter.capnp.h"

#include "capnp/client/src/feature.h"
#include "capnp/client/src/filter.h"

namespace tormo::network::filter::impl {

class FilterView final : public FeatureBody<gen::filter::View> {
public:
    using FeatureBody::FeatureBody;
};

class FilterQuery final : public FeatureBody<gen::filter::Query> {
public:
    using FeatureBody::FeatureBody;
};

}  // namespace tormo::network::filter::impl
