#pragma once
// The body of the prototype client, for the accessor that makes it.

#include "prototypes.capnp.h"

#include "capnp/client/src/feature.h"
#include "capnp/client/src/prototypes_client.h"

namespace tormo::network::prototypes::impl {

class Prototypes final : public FeatureBody<gen::Proto> {
public:
    using FeatureBody::FeatureBody;
};

}  // namespace tormo::network::prototypes::impl
