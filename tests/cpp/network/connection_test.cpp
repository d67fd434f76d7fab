// Opening, replacing and closing connections, ping and the server kind, against the
// stand-in server.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "capnp/client/src/client.h"
#include "capnp/client/src/services.h"
#include "tests/cpp/network/standin_process.h"
#include "tests/cpp/network/standin_feature.h"

namespace tormo::network {
namespace {

using test::StandinProcess;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A loopback port on which nothing listens: bound, never listened on, then released.
unsigned int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialised, so sin_port stays 0 and bind lets the kernel pick a free port. getsockname
    // then writes that pick back into the same struct, which is where the return value comes from.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        throw std::runtime_error("no free port");
    }
    ::close(fd);
    // The socket API stores the port in network byte order, while connect is given a host-order
    // number. Port 8080 (0x1F90) would read as 36895 (0x901F) on a little-endian machine without
    // the conversion.
    return ntohs(address.sin_port);
}

using test::connected_to;

// Joins interface and method with a dot and keeps the order of the server's log, so a test can
// check the sequence of calls as well as their presence.
std::vector<std::string> methods_called(StandinProcess& server) {
    std::vector<std::string> methods;
    for (const auto& request : server.requests()) methods.push_back(request.interface + "." + request.method);
    return methods;
}

TEST(Connection, OpensWithItsFetchesInOrderAndAnswersPing) {
    StandinProcess server;
    CapnpClient client;
    EXPECT_FALSE(client.is_connected());

    client.connect("127.0.0.1", server.port());

    EXPECT_TRUE(client.is_connected());
    // The two pipelined capabilities first, then the two answers that are waited for.
    EXPECT_THAT(methods_called(server), ElementsAre("TormoServer.networkService", "TormoServer.sessions",
                                                    "TormoServer.debugger", "TormoServer.bookmarks"));
    EXPECT_TRUE(client.ping());
    // Only the last entry is compared, because the log still holds the four requests made while
    // opening.
    EXPECT_EQ(methods_called(server).back(), "TormoServer.ping");
}

TEST(Connection, AcceptsAHostName) {
    StandinProcess server;
    CapnpClient client;
    client.connect("localhost", server.port());
    EXPECT_TRUE(client.ping());
}

TEST(Connection, ServerKind) {
    struct Case {
        const char* kind;
        bool trace;
        bool vmi;
    };
    // "no-data" answers a ServerInfo without a data section: its tag reads as 0, trace.
    for (const Case& c : {Case{"trace", true, false}, Case{"vmi", false, true}, Case{"no-data", true, false}}) {
        SCOPED_TRACE(c.kind);
        // The kind is an argument of the server process, so each case starts its own server and
        // connects a new client to it.
        StandinProcess server({"--server-kind", c.kind});
        CapnpClient client;
        client.connect("127.0.0.1", server.port());
        EXPECT_EQ(client.is_trace_server(), c.trace);
        EXPECT_EQ(client.is_vmi_server(), c.vmi);
    }
}

// Opening waits for the bookmarks and debugger answers. A null in both must still leave a usable
// connection, which the ping shows.
TEST(Connection, OpensWithoutBookmarksOrDebugger) {
    StandinProcess server({"--null", "bookmarks", "--null", "debugger"});
    CapnpClient client = connected_to(server);
    EXPECT_TRUE(client.ping());
}

TEST(Connection, DisconnectClosesAndIsIdempotent) {
    StandinProcess server;
    CapnpClient client = connected_to(server);

    client.disconnect();
    EXPECT_FALSE(client.is_connected());
    client.disconnect();
    EXPECT_FALSE(client.is_connected());
    // Without a connection ping throws. It returns false only when a connection is held but the
    // call fails, as the lost-server and failing-ping tests show.
    EXPECT_THROW(client.ping(), std::runtime_error);
}

TEST(Connection, ReconnectsAfterDisconnect) {
    StandinProcess server;
    CapnpClient client = connected_to(server);
    client.disconnect();

    client.connect("127.0.0.1", server.port());
    EXPECT_TRUE(client.ping());
    // A service call after the ping shows that the capabilities were fetched again for the new
    // connection, not just that the server answers.
    EXPECT_EQ(client.sync_send<services::run_get_transition_count>(), 3000u);
}

TEST(Connection, ConnectReplacesTheConnectionHeld) {
    StandinProcess first;
    StandinProcess second;
    CapnpClient client = connected_to(first);
    // Drops the requests made while opening the first connection, so anything found in this log
    // later was sent after the replacement began.
    first.clear_requests();

    client.connect("127.0.0.1", second.port());
    // Opening the second connection logs its own fetches. They are cleared here so that the counts
    // below cover the service call alone.
    second.clear_requests();
    client.sync_send<services::run_get_transition_count>();

    EXPECT_TRUE(first.requests().empty());
    EXPECT_EQ(second.classic_calls().size(), 1u);
}

TEST(Connection, ConnectToAClosedPortThrowsAndKeepsTheConnectionHeld) {
    StandinProcess server;
    CapnpClient client = connected_to(server);
    server.clear_requests();

    try {
        client.connect("127.0.0.1", closed_port());
        // FAIL returns from the test and does not throw, so the handler below cannot swallow it.
        FAIL() << "connected to a closed port";
    } catch (const std::exception& failure) {
        EXPECT_THAT(failure.what(), HasSubstr("connect"));
    }

    // The failed attempt must not have touched the old connection: a client that closed it before
    // the new one was open would fail here.
    EXPECT_TRUE(client.is_connected());
    EXPECT_TRUE(client.ping());
    EXPECT_EQ(client.sync_send<services::run_get_transition_count>(), 3000u);
    // The ping just above also reached the server but is not among the classic calls, so the count
    // is 1.
    EXPECT_EQ(server.classic_calls().size(), 1u);
}

TEST(Connection, ConnectToAClosedPortLeavesANewClientNotConnected) {
    CapnpClient client;
    EXPECT_THROW(client.connect("127.0.0.1", closed_port()), std::exception);
    EXPECT_FALSE(client.is_connected());
}

// The transport keeps 16 bits of a port: 65536 more than the server's must not reach it.
TEST(Connection, PortAboveTheRangeIsRefused) {
    StandinProcess server;
    CapnpClient client = connected_to(server);
    server.clear_requests();
    try {
        // With a server on port 40000 this passes 105536, whose low 16 bits are 40000 again.
        // Silent truncation would therefore connect to the same server and the test would reach
        // FAIL.
        client.connect("127.0.0.1", server.port() + 0x10000);
        FAIL() << "connected";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "Port number out of range");
    }
    // Must come before the ping, which adds a request of its own. An empty log shows that the
    // refusal happened before anything was sent.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(client.ping());
}

TEST(Connection, ConnectToAServerThatFailsReportsItsMessage) {
    // The debugger answer is one that connect waits for, so its failure surfaces from connect
    // itself and not from a later call.
    StandinProcess server({"--fail", "TormoServer.debugger=no debugger today"});
    CapnpClient client;
    try {
        client.connect("127.0.0.1", server.port());
        FAIL() << "connected to a failing server";
    } catch (const std::exception& failure) {
        EXPECT_THAT(failure.what(), HasSubstr("no debugger today"));
    }
    // The server was reachable and had begun to answer, yet a partly opened connection must not
    // count as connected.
    EXPECT_FALSE(client.is_connected());
}

TEST(Connection, ALostServerLeavesTheClientConnectedAndPingFalse) {
    StandinProcess server;
    CapnpClient client = connected_to(server);

    server.command(R"({"cmd": "drop"})");

    // is_connected tells whether the client holds a connection, not whether the peer is alive.
    // Ping detects the loss and turns it into false, while a service call reports it as
    // ConnectionError.
    EXPECT_TRUE(client.is_connected());
    EXPECT_FALSE(client.ping());
    EXPECT_THROW(client.sync_send<services::run_get_transition_count>(), ConnectionError);
}

// The reader's traversal limit is raised far above the library's default of 64 MiB, so
// that large answers (memory reads, symbol pages) are not refused.
TEST(Connection, ReadsAnAnswerLargerThanTheLibrarysDefaultLimit) {
    StandinProcess server;
    CapnpClient client = connected_to(server);
    // 64 MiB is 67,108,864 bytes, so 70,000,000 bytes of padding exceed the default by nearly 2.9
    // million. The rule applies once.
    server.add_rule(R"("action": "pad", "service": 50857, "bytes": 70000000, "times": 1)");
    EXPECT_EQ(client.sync_send<services::run_get_transition_count>(), 3000u);
}

TEST(Connection, PingIsFalseWhenTheServerFailsIt) {
    StandinProcess server({"--fail", "TormoServer.ping=busy"});
    CapnpClient client = connected_to(server);
    EXPECT_FALSE(client.ping());
    // A ping that the server fails says nothing about the connection, which must stay usable for
    // later calls.
    EXPECT_EQ(client.sync_send<services::run_get_transition_count>(), 3000u);
}

TEST(Connection, MovesTakeTheConnection) {
    StandinProcess server;
    CapnpClient source = connected_to(server);

    CapnpClient constructed(std::move(source));
    // Reading the moved-from client is intended: it is left in a defined, not connected state.
    EXPECT_FALSE(source.is_connected());
    EXPECT_TRUE(constructed.ping());

    CapnpClient assigned;
    assigned = std::move(constructed);
    EXPECT_FALSE(constructed.is_connected());
    EXPECT_TRUE(assigned.ping());

    // Self-assignment must not close the connection it moves "from".
    CapnpClient& same = assigned;
    assigned = std::move(same);
    EXPECT_TRUE(assigned.is_connected());
    EXPECT_TRUE(assigned.ping());
}

TEST(Connection, PollIgnoresANotConnectedClientAndNeverBlocks) {
    CapnpClient client;
    client.poll();

    StandinProcess server;
    client.connect("127.0.0.1", server.port());
    // Nothing is pending here, so a poll that waited for an event would hang the test.
    client.poll();
    EXPECT_TRUE(client.ping());
}

// Every operation of a client without a connection throws its own text and sends nothing.
TEST(Connection, OperationsOnADisconnectedClient) {
    struct Case {
        const char* operation;
        // Takes the client as a parameter so that one table can run against several clients.
        std::function<void(CapnpClient&)> call;
        const char* message;
    };
    // Six operations share three texts: one for ping, one for the two server-kind queries and one
    // for the three service calls, with or without a result.
    const std::vector<Case> cases{
        {"ping", [](CapnpClient& c) { c.ping(); }, "Attempt to ping on already disconnected client"},
        {"is_trace_server", [](CapnpClient& c) { c.is_trace_server(); },
         "Attempt to get server info on disconnected client"},
        {"is_vmi_server", [](CapnpClient& c) { c.is_vmi_server(); },
         "Attempt to get server info on disconnected client"},
        {"invoke_service", [](CapnpClient& c) { c.invoke_service(50857, ""); },
         "Attempt to call service on disconnected client"},
        {"sync_send", [](CapnpClient& c) { c.sync_send<services::server_set_service_timeout>(5); },
         "Attempt to call service on disconnected client"},
        {"sync_send without result", [](CapnpClient& c) { c.sync_send<services::taint_cancel_taint>(); },
         "Attempt to call service on disconnected client"},
    };

    StandinProcess server;
    CapnpClient never_connected;
    CapnpClient disconnected = connected_to(server);
    disconnected.disconnect();
    CapnpClient moved_from = connected_to(server);
    // The connection stays open in taker, so the empty log at the end also shows that moved_from
    // sends nothing through it.
    CapnpClient taker(std::move(moved_from));
    // Has to follow both connected_to calls, whose opening requests would otherwise make the final
    // check fail.
    server.clear_requests();

    for (CapnpClient* client : {&never_connected, &disconnected, &moved_from}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.operation);
            try {
                c.call(*client);
                // Unlike FAIL, this records the failure and carries on, so the remaining
                // operations and clients are still checked.
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& failure) {
                // The handler also accepts derived classes. Comparing the dynamic type demands
                // exactly std::runtime_error.
                EXPECT_EQ(typeid(failure), typeid(std::runtime_error));
                EXPECT_STREQ(failure.what(), c.message);
            }
        }
    }
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tormo::network
