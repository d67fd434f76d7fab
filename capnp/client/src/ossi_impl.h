#pragma once
// The bodies of the OS-information clients, for the accessor and the context that make them.

#include "ossi.capnp.h"

#include "capnp/client/src/feature.h"
#include "capnp/client/src/ossi.h"

namespace tormo::network::ossi::impl {

class Ossi final : public FeatureBody<gen::Ossi> {
public:
    using FeatureBody::FeatureBody;
};

class Binary final : public FeatureBody<gen::Ossi::Binary> {
public:
    using FeatureBody::FeatureBody;
};

class OssiContext final : public FeatureBody<gen::OssiContext> {
public:
    using FeatureBody::FeatureBody;
};

}  // namespace tormo::network::ossi::impl
