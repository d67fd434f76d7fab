// Sessions over the main connection against the stand-in: publishing to a session nobody
// listens to, pinging and listing, and what is refused before anything is sent. Sessions
// with subscribers are the notification thread's (notification_thread_test.cpp).

#include <functional>
#include <stdexcept>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "capnp/client/src/client.h"
#include "tests/cpp/network/standin_process.h"

namespace tormo::network {
namespace {

using extracted::SegmentRegister;
using extracted::VirtualAddress;
using test::StandinProcess;
using ::testing::ThrowsMessage;

class Sessions : public ::testing::Test {
protected:
    void SetUp() override { client.connect("127.0.0.1", server.port()); }

    // Declared before the client, so it is destroyed after it and the client never outlives its
    // server.
    StandinProcess server;
    CapnpClient client;
};

TEST_F(Sessions, NobodyListens) {
    // False, not an exception, tells that nobody received the event; an empty session name gets
    // the same answer.
    EXPECT_FALSE(client.publish_transition("nobody", 12));
    EXPECT_FALSE(client.publish_address("nobody", VirtualAddress(0x600000), 8, "slot"));
    EXPECT_FALSE(client.publish_transition("", 0));
    EXPECT_EQ(client.ping_session("nobody"), 0u);
    EXPECT_TRUE(client.list_sessions().empty());
}

TEST_F(Sessions, RefusedBeforeAnythingIsSent) {
    server.clear_requests();
    VirtualAddress bad;
    // The cast forces a register value that the client refuses with a runtime_error, while null
    // strings below give a logic_error.
    bad.segment_register = static_cast<SegmentRegister>(9);
    EXPECT_THROW(client.publish_address("s", bad, 8, "bad"), std::runtime_error);
    EXPECT_THROW(client.publish_transition(nullptr, 1), std::logic_error);
    EXPECT_THROW(client.publish_address("s", VirtualAddress(1), 8, nullptr), std::logic_error);
    EXPECT_THROW(client.ping_session(nullptr), std::logic_error);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Sessions, Failures) {
    server.add_rule(R"("action": "fail", "method": "Sessions.listSessions", "message": "no sessions today")");
    EXPECT_THAT([&] { client.list_sessions(); }, ThrowsMessage<std::runtime_error>("no sessions today"));
    // The drop comes last because it costs the client its connection, whereas the failed listing
    // before it leaves the connection usable.
    server.add_rule(R"("action": "drop", "method": "Sessions.pingSession")");
    EXPECT_THROW(client.ping_session("s"), ConnectionError);
}

TEST(SessionsNotConnected, EachOperationRefuses) {
    CapnpClient client;
    const std::vector<std::function<void()>> operations{
        [&] { client.publish_transition("s", 1); }, [&] { client.publish_address("s", VirtualAddress(1), 1, "a"); },
        [&] { client.ping_session("s"); }, [&] { client.list_sessions(); }};
    for (const auto& operation : operations) EXPECT_THROW(operation(), std::runtime_error);
}

}  // namespace
}  // namespace tormo::network
