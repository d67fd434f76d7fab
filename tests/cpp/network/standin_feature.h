#pragma once
// A client connected to a stand-in server, and a test fixture holding the feature object
// that one of the client's accessors gives.

#include <optional>

#include <gtest/gtest.h>

#include "capnp/client/src/client.h"
#include "tests/cpp/network/standin_process.h"

namespace tormo::network::test {

inline CapnpClient connected_to(const StandinProcess& server) {
    CapnpClient client;
    client.connect("127.0.0.1", server.port());
    return client;
}

// `Accessor` is a CapnpClient member giving std::optional<Feature>; the stand-in serves the
// feature, so the fixture holds it.
template <class Feature, std::optional<Feature> (CapnpClient::*Accessor)() const>
class StandinFeature : public ::testing::Test {
protected:
    void SetUp() override {
        client = connected_to(server);
        auto given = (client.*Accessor)();
        ASSERT_TRUE(given.has_value());
        feature.emplace(std::move(*given));
    }

    StandinProcess server;
    CapnpClient client;
    std::optional<Feature> feature;
};

}  // namespace tormo::network::test
