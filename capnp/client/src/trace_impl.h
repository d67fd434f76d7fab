#pragma once
// The body of the trace client, for the accessor that makes it.

#include "trace.capnp.h"

#include "capnp/client/src/feature.h"
#include "capnp/client/src/trace.h"

namespace tormo::network::trace::impl {

class Trace final : public FeatureBody<gen::Trace> {
public:
    using FeatureBody::FeatureBody;
};

}  // namespace tormo::network::trace::impl
