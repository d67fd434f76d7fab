#pragma once
// The body of a type registry, for the binary that makes it.

#include "typeinfo.capnp.h"

#include "capnp/client/src/feature.h"
#include "capnp/client/src/typeinfo.h"

namespace tormo::network::typeinfo::impl {

class BinaryTypeRegistry final : public FeatureBody<gen::typeinfo::BinaryTypeRegistry> {
public:
    using FeatureBody::FeatureBody;
};

}  // namespace tormo::network::typeinfo::impl
