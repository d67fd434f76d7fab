// How RPC failures reach the caller: the mapping of exception_handler on its own, then
// through a classic call against the stand-in server.

#include <stdexcept>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>
#include <kj/exception.h>

#include "capnp/client/src/client.h"
#include "capnp/client/src/services.h"
#include "capnp/client/src/wait.h"
#include "tests/cpp/network/standin_process.h"

namespace tormo::network {
namespace {

using test::StandinProcess;

// `lost_connection` is true for ConnectionError and false for a plain RpcFailure.
struct Mapped {
    bool lost_connection;
    std::string message;
};

// Runs exception_handler and tells which of the two exceptions it threw, and its whole text;
// any other class derived from RpcFailure fails the test.
Mapped map_failure(kj::Exception::Type type, const std::string& description) {
    // ConnectionError is caught first because the handler for RpcFailure would take it as well.
    try {
        // The description is passed with its size. As a C string, "before\0after" would arrive as
        // "before".
        exception_handler(
            kj::Exception(type, __FILE__, __LINE__, kj::heapString(description.data(), description.size())));
    } catch (const ConnectionError& e) {
        // text() keeps zero bytes, while a reader of what() would stop at the first one.
        return {true, e.text()};
    } catch (const RpcFailure& e) {
        // typeid of the reference gives the class actually thrown, so a more derived one can't
        // pass as RpcFailure.
        EXPECT_EQ(typeid(e), typeid(RpcFailure));
        return {false, e.text()};
    }
    ADD_FAILURE() << "exception_handler returned";
    return {};
}

TEST(FailureMapping, ExceptionHandler) {
    using Type = kj::Exception::Type;
    // These 34 characters are removed only as a whole, once and from the very start of the text.
    const std::string prefix = "remote exception: std::exception: ";
    // A server's message is bytes: zero bytes and bytes that are not UTF-8 stay in place.
    const std::string zero("before\0after", 12), not_utf8 = "caf\xE9\xFF";
    struct Case {
        Type type;
        std::string description;
        Mapped expected;
    };
    // With only the first 33 characters the final space is missing, so the text stays whole. The
    // "twice" case begins with "remote exception: remote", which is not the prefix, so nothing is
    // cut. A DISCONNECTED failure keeps even a full prefix. The length 12 given to `zero` above
    // counts 6 + 1 + 5 bytes; without it the string would end at the zero byte.
    const Case cases[] = {
        {Type::DISCONNECTED, "Peer disconnected.", {true, "Peer disconnected."}},
        {Type::DISCONNECTED, prefix + "gone", {true, prefix + "gone"}},
        {Type::FAILED, prefix + "Invalid context id 9", {false, "Invalid context id 9"}},
        {Type::FAILED, prefix, {false, ""}},
        {Type::FAILED, prefix.substr(0, 33), {false, prefix.substr(0, 33)}},
        {Type::FAILED, "remote exception: " + prefix + "twice", {false, "remote exception: " + prefix + "twice"}},
        {Type::FAILED, "remote exception: bad: thing", {false, "remote exception: bad: thing"}},
        {Type::FAILED, "", {false, ""}},
        {Type::OVERLOADED, prefix + "busy", {false, "busy"}},
        {Type::UNIMPLEMENTED, "Method not implemented.", {false, "Method not implemented."}},
        {Type::FAILED, prefix + zero, {false, zero}},
        {Type::FAILED, prefix + zero + not_utf8, {false, zero + not_utf8}},
        {Type::FAILED, "remote exception: " + zero, {false, "remote exception: " + zero}},
        {Type::DISCONNECTED, zero, {true, zero}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        const Mapped got = map_failure(c.type, c.description);
        EXPECT_EQ(got.lost_connection, c.expected.lost_connection);
        EXPECT_EQ(got.message, c.expected.message);
    }
}

// The server is declared before the client, so it is already running when SetUp connects and is
// destroyed after the client.
class ClassicCallFailure : public ::testing::Test {
protected:
    void SetUp() override { client.connect("127.0.0.1", server.port()); }

    std::uint64_t transition_count() { return client.sync_send<services::run_get_transition_count>(); }

    StandinProcess server;
    CapnpClient client;
};

TEST_F(ClassicCallFailure, LostConnectionIsConnectionError) {
    // Added after SetUp has connected, so opening the connection is not affected.
    server.add_rule(R"("action": "drop", "service": 50857)");
    EXPECT_THROW(transition_count(), ConnectionError);
    // The client stays connected and the next call runs into the same loss.
    EXPECT_TRUE(client.is_connected());
    // A different service, with no rule of its own, fails too: the loss belongs to the connection
    // and not to one call. is_connected() therefore doesn't tell whether the peer is still there.
    EXPECT_THROW(client.sync_send<services::taint_cancel_taint>(), ConnectionError);
}

TEST_F(ClassicCallFailure, ServerFailureGivesTheServersMessage) {
    server.add_rule(R"("action": "fail", "service": 50857, "message": "Trace is not loaded")");
    // Spelled out instead of EXPECT_THROW so that the text can be checked and a ConnectionError
    // gets its own failure message.
    try {
        transition_count();
        FAIL() << "no exception";
    } catch (const ConnectionError&) {
        FAIL() << "a server failure is not a lost connection";
    } catch (const RpcFailure& e) {
        EXPECT_EQ(e.text(), "Trace is not loaded");
    }
}

TEST_F(ClassicCallFailure, ServiceFailureOfTheServerItself) {
    try {
        // No rule is set: the server itself refuses this context, and its message arrives without
        // the prefix. Catching std::runtime_error shows that callers need not know RpcFailure.
        client.sync_send<services::ossi_query_current_process>(5000);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid context id 5000");
    }
}

TEST_F(ClassicCallFailure, OtherFailuresPassTheirDescription) {
    // A rule with "description" sends its text without the "std::exception: " part. The prefix is
    // then incomplete, so "remote exception: " stays in front of what the caller reads.
    server.add_rule(R"("action": "fail", "service": 50857, "description": "Overloaded: try later")");
    try {
        transition_count();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(typeid(e), typeid(RpcFailure));
        EXPECT_STREQ(e.what(), "remote exception: Overloaded: try later");
    }
}

TEST_F(ClassicCallFailure, AFailureChangesNothingForTheNextCall) {
    // The rule is spent after one call, so the second call on the same connection gets the
    // ordinary answer.
    server.add_rule(R"("action": "fail", "service": 50857, "message": "once", "times": 1)");
    EXPECT_THROW(transition_count(), std::runtime_error);
    EXPECT_EQ(transition_count(), 3000u);
}

}  // namespace
}  // namespace tormo::network
