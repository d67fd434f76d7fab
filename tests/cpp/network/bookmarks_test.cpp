// Bookmarks against the stand-in, which keeps them for all its connections: adding, reading
// and listing, the edit lock seen from a second client, edits through the lock, what an edit
// handle refuses, and the failures of the operations.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "capnp/client/src/client.h"
#include "tests/cpp/network/notification_journal.h"
#include "tests/cpp/network/standin_process.h"

namespace tormo::network {
namespace {

using test::Journal;
using test::note_lock_releases;
using test::StandinProcess;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

void expect_bookmark(const std::optional<Bookmark>& actual, std::uint64_t id, std::uint64_t transition,
                     const std::string& description) {
    ASSERT_TRUE(actual.has_value());
    EXPECT_EQ(actual->id, id);
    EXPECT_EQ(actual->transition_id, transition);
    EXPECT_EQ(actual->description, description);
}

class Bookmarks : public ::testing::Test {
protected:
    void SetUp() override {
        client.connect("127.0.0.1", server.port());
        other.connect("127.0.0.1", server.port());
    }

    StandinProcess server;
    // Outlives the clients, whose notification threads write it until they go.
    Journal journal;
    CapnpClient client;
    // A second client of the same server.
    CapnpClient other;
};

TEST_F(Bookmarks, AddedBookmarksAreSeenByEveryClient) {
    expect_bookmark(client.add_bookmark(10, "start"), 1, 10, "start");
    // An empty description, and one of bytes past a zero: every byte is sent.
    expect_bookmark(other.add_bookmark(2999, ""), 2, 2999, "");
    expect_bookmark(client.add_bookmark(0, std::string("a\0b", 3)), 3, 0, std::string("a\0b", 3));

    expect_bookmark(other.bookmark(1), 1, 10, "start");
    EXPECT_FALSE(client.bookmark(4).has_value());
    const auto listed = other.bookmarks();
    ASSERT_EQ(listed.size(), 3u);
    for (std::size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i].id, i + 1);
    EXPECT_EQ(listed[1].transition_id, 2999u);
}

TEST_F(Bookmarks, AnEditHoldsTheLockUntilItGoes) {
    const auto id = client.add_bookmark(5, "five").id;
    {
        auto mine = client.edit_bookmark(id);
        ASSERT_EQ(mine.status, edit_status::granted);
        // Refusals are statuses, with a handle that refuses everything.
        auto refused = other.edit_bookmark(id);
        EXPECT_EQ(refused.status, edit_status::already_locked);
        EXPECT_THAT([&] { refused.bookmark_edit.edit_description("x"); },
                    ThrowsMessage<std::runtime_error>("Accessing invalid BookmarkEdit"));
        EXPECT_EQ(other.edit_bookmark(id + 1).status, edit_status::does_not_exist);

        mine.bookmark_edit.edit_description("FIVE");
        expect_bookmark(other.bookmark(id), id, 5, "FIVE");
    }
    // Gone with its handle: the other client takes the lock next, once the server answered a
    // later request of the releasing connection (the other connection's request could
    // overtake the release otherwise).
    EXPECT_TRUE(client.ping());
    auto theirs = other.edit_bookmark(id);
    ASSERT_EQ(theirs.status, edit_status::granted);
    // Moving the handle moves the lock; the moved-from handle refuses.
    BookmarkEdit moved = std::move(theirs.bookmark_edit);
    EXPECT_THAT([&] { theirs.bookmark_edit.edit_description("x"); },
                ThrowsMessage<std::runtime_error>("Accessing invalid BookmarkEdit"));
    EXPECT_EQ(client.edit_bookmark(id).status, edit_status::already_locked);
    // Replaced by a move assignment, the lock goes too, with the next turn of the loop: once
    // the server answered a later request of that connection.
    moved = BookmarkEdit();
    EXPECT_TRUE(other.ping());
    EXPECT_EQ(client.edit_bookmark(id).status, edit_status::granted);
}

TEST_F(Bookmarks, DeletingThroughTheLock) {
    const auto id = client.add_bookmark(7, "seven").id;
    {
        auto edit = client.edit_bookmark(id);
        ASSERT_EQ(edit.status, edit_status::granted);
        // Still held after the deletion; an edit of what is gone is not reported.
        BookmarkEdit held = std::move(edit.bookmark_edit);
        BookmarkEdit(std::move(held)).delete_bookmark();
        EXPECT_FALSE(other.bookmark(id).has_value());
    }
    EXPECT_EQ(other.edit_bookmark(id).status, edit_status::does_not_exist);
    EXPECT_TRUE(other.bookmarks().empty());
}

TEST_F(Bookmarks, AnOutOfDateEditIsNotReported) {
    const auto id = client.add_bookmark(8, "eight").id;
    auto edit = client.edit_bookmark(id);
    ASSERT_EQ(edit.status, edit_status::granted);
    std::move(edit.bookmark_edit).delete_bookmark();
    // The handle keeps its body after the deletion; the server answers alreadyDeleted.
    EXPECT_NO_THROW(edit.bookmark_edit.edit_description("late"));
    EXPECT_NO_THROW(std::move(edit.bookmark_edit).delete_bookmark());
    EXPECT_FALSE(client.bookmark(id).has_value());
}

TEST_F(Bookmarks, AnEditOfAClosedConnection) {
    const auto id = client.add_bookmark(9, "nine").id;
    auto edit = client.edit_bookmark(id);
    ASSERT_EQ(edit.status, edit_status::granted);
    ASSERT_TRUE(note_lock_releases(other, server, journal));
    client.disconnect();
    EXPECT_THAT([&] { edit.bookmark_edit.edit_description("x"); },
                ThrowsMessage<std::runtime_error>("Attempt to call service on disconnected client"));
    // The closed connection released the lock, once the server has seen it close.
    EXPECT_THAT(journal.wait_for(1), ElementsAre("bookmark released " + std::to_string(id)));
    EXPECT_EQ(other.edit_bookmark(id).status, edit_status::granted);
}

TEST_F(Bookmarks, Failures) {
    // A transition past the recording: the server's message.
    EXPECT_THAT([&] { client.add_bookmark(3000, "past"); },
                ThrowsMessage<std::runtime_error>("Invalid transition id 3000"));
    server.add_rule(R"("action": "drop", "method": "Bookmarks.bookmarks")");
    EXPECT_THROW(client.bookmarks(), ConnectionError);
}

TEST(BookmarksAbsent, EveryOperationSaysTheFeatureIsDisabled) {
    StandinProcess server({"--null", "bookmarks"});
    CapnpClient client;
    client.connect("127.0.0.1", server.port());
    const std::vector<std::function<void()>> operations{[&] { client.add_bookmark(1, "x"); },
                                                        [&] { client.bookmark(1); }, [&] { client.bookmarks(); },
                                                        [&] { client.edit_bookmark(1); }};
    for (const auto& operation : operations) {
        EXPECT_THAT(operation, ThrowsMessage<std::runtime_error>("Bookmark feature disabled"));
    }
}

TEST(BookmarksAbsent, NotConnected) {
    CapnpClient client;
    struct Case {
        std::function<void()> operation;
        const char* message;
    };
    const std::vector<Case> cases{
        {[&] { client.add_bookmark(1, "x"); }, "Attempt to add bookmark on disconnected client"},
        {[&] { client.bookmark(1); }, "Attempt to get a bookmark on disconnected client"},
        {[&] { client.bookmarks(); }, "Attempt to get bookmarks on disconnected client"},
        {[&] { client.edit_bookmark(1); }, "Attempt to edit bookmark on disconnected client"},
    };
    for (const auto& c : cases) EXPECT_THAT(c.operation, ThrowsMessage<std::runtime_error>(c.message));
}

}  // namespace
}  // namespace tormo::network
