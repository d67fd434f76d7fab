// The notification thread against the stand-in, which answers a change only once every
// subscriber answered its notification: so a change made on the main connection has reached
// the thread's callbacks when it returns, and only lock releases are waited for. Starting,
// stopping, rapid session changes, commands that fail, and the server going away while the
// thread runs.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <kj/async.h>

#include "capnp/client/src/client.h"
#include "tests/cpp/network/notification_journal.h"
#include "tests/cpp/network/standin_process.h"

namespace tormo::network {
namespace {

using extracted::SegmentRegister;
using extracted::VirtualAddress;
using test::await_subscribers;
using test::Journal;
using test::StandinProcess;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::ThrowsMessage;

// Session callbacks that write "<tag> transition T" and "<tag> address R O S NAME".
OnPublishCallbacks session_callbacks(Journal& journal, const std::string& tag) {
    OnPublishCallbacks callbacks;
    callbacks.on_publish_transition = [&journal, tag](std::uint64_t transition) {
        journal.add(tag + " transition " + std::to_string(transition));
    };
    callbacks.on_publish_address = [&journal, tag](VirtualAddress address, std::uint64_t size, const char* name) {
        journal.add(tag + " address " + std::to_string(static_cast<int>(address.segment_register)) + " " +
                    std::to_string(address.offset) + " " + std::to_string(size) + " " + name);
    };
    return callbacks;
}

BookmarkCallbacks bookmark_callbacks(Journal& journal) {
    BookmarkCallbacks callbacks;
    callbacks.on_bookmark_added = [&journal](Bookmark b) {
        journal.add("added " + std::to_string(b.id) + " " + std::to_string(b.transition_id) + " " + b.description);
    };
    callbacks.on_description_edited = [&journal](std::uint64_t id, std::string description) {
        journal.add("edited " + std::to_string(id) + " " + description);
    };
    callbacks.on_bookmark_deleted = [&journal](std::uint64_t id) { journal.add("deleted " + std::to_string(id)); };
    callbacks.on_bookmark_lock_released = [&journal](std::uint64_t id) {
        journal.add("released " + std::to_string(id));
    };
    return callbacks;
}

class Notifications : public ::testing::Test {
protected:
    void SetUp() override { client.connect("127.0.0.1", server.port()); }

    // Starts the thread and waits until it has subscribed to bookmarks.
    void enable(NetworkPushCallbacks callbacks = {}) {
        client.enable_push(std::move(callbacks));
        ASSERT_TRUE(await_subscribers(server, "Bookmarks", 1));
    }

    void subscribe(const char* session, OnPublishCallbacks callbacks) {
        client.subscribe(session, std::move(callbacks));
        ASSERT_TRUE(await_subscribers(server, std::string("Sessions.") + session, 1));
    }

    StandinProcess server;
    // Outlives the client, whose notification thread writes it until the client goes.
    Journal journal;
    CapnpClient client;
};

TEST_F(Notifications, PublicationsReachTheSessionCallbacks) {
    enable();
    subscribe("s", session_callbacks(journal, "s"));
    EXPECT_EQ(client.ping_session("s"), 1u);
    const auto sessions = client.list_sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].name, "s");
    EXPECT_EQ(sessions[0].subscriber_count, 1u);

    EXPECT_TRUE(client.publish_transition("s", 42));
    EXPECT_TRUE(client.publish_address("s", VirtualAddress(SegmentRegister::fs, 0x10), 8, "slot"));
    EXPECT_TRUE(client.publish_address("s", VirtualAddress(std::uint16_t{3}, 0x20), 4, ""));
    EXPECT_FALSE(client.publish_transition("other", 1));
    EXPECT_THAT(journal.lines(), ElementsAre("s transition 42", "s address 5 16 8 slot", "s address 0 32 4 "));

    // Empty session callbacks acknowledge without a call.
    subscribe("quiet", {});
    EXPECT_TRUE(client.publish_transition("quiet", 7));
    EXPECT_EQ(journal.lines().size(), 3u);
}

TEST_F(Notifications, BookmarkChangesInOrder) {
    enable({bookmark_callbacks(journal), {}});
    const auto id = client.add_bookmark(5, "five").id;
    {
        auto edit = client.edit_bookmark(id);
        ASSERT_EQ(edit.status, edit_status::granted);
        edit.bookmark_edit.edit_description("FIVE");
        std::move(edit.bookmark_edit).delete_bookmark();
    }
    EXPECT_THAT(journal.wait_for(4), ElementsAre("added 1 5 five", "edited 1 FIVE", "deleted 1", "released 1"));
}

TEST_F(Notifications, AnEmptyBookmarkCallbackFailsItsNotificationsAlone) {
    auto callbacks = bookmark_callbacks(journal);
    callbacks.on_bookmark_added = nullptr;
    enable({callbacks, {}});
    // The server's notification fails; the change and the thread go on.
    const auto id = client.add_bookmark(6, "six").id;
    auto edit = client.edit_bookmark(id);
    edit.bookmark_edit.edit_description("SIX");
    EXPECT_THAT(journal.lines(), ElementsAre("edited 1 SIX"));
}

TEST_F(Notifications, SessionChangesTakeEffectInOrder) {
    enable();
    Journal old_journal;
    // Quick changes, each with its own name and callbacks, ending on "final".
    for (int i = 0; i < 40; ++i) {
        const std::string name = "s" + std::to_string(i);
        client.subscribe(name.c_str(), session_callbacks(old_journal, name));
        if (i % 3 == 0) client.unsubscribe();
    }
    subscribe("final", session_callbacks(journal, "final"));
    // Every earlier subscription has ended on the server.
    ASSERT_TRUE(await_subscribers(server, "Sessions.s39", 0));
    EXPECT_EQ(client.list_sessions().size(), 1u);
    EXPECT_TRUE(client.publish_transition("final", 9));
    EXPECT_FALSE(client.publish_transition("s39", 9));
    EXPECT_THAT(journal.lines(), ElementsAre("final transition 9"));
    EXPECT_THAT(old_journal.lines(), IsEmpty());

    client.unsubscribe();
    ASSERT_TRUE(await_subscribers(server, "Sessions.final", 0));
    EXPECT_FALSE(client.publish_transition("final", 10));
}

// How many one-byte writes a fresh socket pair, the kind the thread's pipe is, takes
// before it is full.
int bytes_a_pipe_holds() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0) throw std::runtime_error("socketpair");
    const char byte = 0;
    int held = 0;
    while (::write(ends[0], &byte, 1) == 1) ++held;
    const int full = errno;
    ::close(ends[0]);
    ::close(ends[1]);
    if (full != EAGAIN && full != EWOULDBLOCK) throw std::runtime_error("socket pair write");
    return held;
}

// The program's thread gives commands from inside its own event loop, where a wait is refused,
// while the thread is held in a callback and takes none of them. While the pipe has room the
// byte of such a command goes out before its wait fails; once the pipe is full it never does.
// Either way the failed commands come to nothing, and the next command carries its own data.
TEST_F(Notifications, AFailedCommandLeavesNothingBehind) {
    struct Case {
        const char* what;
        int failing_commands;
    };
    const std::vector<Case> cases{
        {"each byte written, each wait refused", 2},
        {"more commands than the pipe holds", bytes_a_pipe_holds() + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Journal seen;
        enable();
        const kj::Executor& program_loop = kj::getCurrentThreadExecutor();
        OnPublishCallbacks held;
        held.on_publish_transition = [&](std::uint64_t) {
            program_loop.executeSync([&] {
                for (int i = 0; i < c.failing_commands; ++i) {
                    if (i % 2 == 0) {
                        client.unsubscribe();
                    } else {
                        client.subscribe("failed", session_callbacks(seen, "failed"));
                    }
                }
            });
        };
        subscribe("held", held);
        server.clear_requests();
        {
            test::StderrToFile reported;
            EXPECT_TRUE(client.publish_transition("held", 1));
            EXPECT_THAT(reported.text(), Not(IsEmpty()));
        }

        subscribe("next", session_callbacks(seen, "next"));
        EXPECT_TRUE(client.publish_transition("next", 2));
        EXPECT_FALSE(client.publish_transition("failed", 3));
        EXPECT_THAT(seen.lines(), ElementsAre("next transition 2"));
        // "next" is the only subscription the thread asked for.
        int subscriptions = 0;
        for (const auto& request : server.requests()) {
            subscriptions += request.interface == "Sessions" && request.method == "subscribe";
        }
        EXPECT_EQ(subscriptions, 1);
        // Ends the thread before its callbacks' journal goes.
        client.disable_push();
    }
}

TEST_F(Notifications, StartsAndStopsRepeatedly) {
    for (int i = 0; i < 10; ++i) {
        client.enable_push({});
        client.subscribe("loop", session_callbacks(journal, "loop"));
        // Every other time the thread is replaced by a new one instead of stopped.
        if (i % 2 == 0) client.disable_push();
    }
    client.disable_push();
    client.disable_push();
    // Nothing is left subscribed once the threads' connections have closed.
    EXPECT_TRUE(await_subscribers(server, "Bookmarks", 0));
    EXPECT_TRUE(await_subscribers(server, "MemoryWatchers", 0));
    EXPECT_TRUE(await_subscribers(server, "Sessions.loop", 0));

    // A new thread has no session until it is told one.
    enable();
    EXPECT_FALSE(client.publish_transition("loop", 1));
    // Closing the connection stops a running thread.
    client.disconnect();
    EXPECT_TRUE(await_subscribers(server, "Bookmarks", 0));
}

TEST_F(Notifications, WithoutAThreadCommandsDoNothing) {
    client.subscribe("s", session_callbacks(journal, "s"));
    client.unsubscribe();
    client.disable_push();
    EXPECT_EQ(client.ping_session("s"), 0u);
    EXPECT_THROW(client.subscribe(nullptr, {}), std::logic_error);
}

TEST_F(Notifications, TheServerGoneWhileItRuns) {
    enable();
    subscribe("s", session_callbacks(journal, "s"));
    {
        test::StderrCapture reported;
        server.command(R"({"cmd": "drop"})");
        // The thread sees its connection go, says so (in the RPC library's words or its own)
        // and ends; the main connection is left as it is.
        EXPECT_THAT(reported.await_line(), Not(IsEmpty()));
        // Commands to an ended thread fail or go unread: neither throws nor hangs.
        client.subscribe("t", {});
        client.disable_push();
    }
    EXPECT_FALSE(client.ping());
}

TEST(NotificationsWithoutFeatures, SessionsStillWork) {
    StandinProcess server({"--null", "bookmarks", "--null", "memoryWatchers"});
    Journal journal;
    CapnpClient client;
    client.connect("127.0.0.1", server.port());
    client.enable_push({});
    client.subscribe("s", session_callbacks(journal, "s"));
    ASSERT_TRUE(await_subscribers(server, "Sessions.s", 1));
    EXPECT_TRUE(client.publish_transition("s", 3));
    EXPECT_THAT(journal.lines(), ElementsAre("s transition 3"));
}

TEST(NotificationsNotConnected, EachOperationRefuses) {
    CapnpClient client;
    struct Case {
        std::function<void()> operation;
        const char* message;
    };
    const std::vector<Case> cases{
        {[&] { client.enable_push({}); }, "Attempt to enable push on disconnected client"},
        {[&] { client.disable_push(); }, "Attempt to disable push on disconnected client"},
        {[&] { client.subscribe("s", {}); }, "Attempt to subscribe on disconnected client"},
        {[&] { client.unsubscribe(); }, "Attempt to unsubscribe on disconnected client"},
    };
    for (const auto& c : cases) EXPECT_THAT(c.operation, ThrowsMessage<std::runtime_error>(c.message));
}

}  // namespace
}  // namespace tormo::network
