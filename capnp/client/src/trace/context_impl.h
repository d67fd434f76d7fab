#pragma once
// The body of a context, for the trace that makes it.

#include "trace/types.capnp.h"

#include "capnp/client/src/feature.h"
#include "capnp/client/src/trace/context.h"

namespace tormo::network::trace::impl {

class Context final : public FeatureBody<gen::trace::Context> {
public:
    using FeatureBody::FeatureBody;
};

}  // namespace tormo::network::trace::impl
