// The tables of long-running queries, over an entry that counts its own destructions
// (a query whose server-side object is released when it goes).
#include "python/connection/handle_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

namespace tormo::python {
namespace {

// Checks which slots the table hands out, what it says about bad handles, and when it destroys its
// entries. Each test stores entries through the fixture, which gives them all one shared counter,
// then compares handles, ids, slot counts and that counter. An entry adds one to the counter when
// it is destroyed while still holding it, so a count of 1 means one query has really gone.
struct Query {
    int id;
    std::shared_ptr<int> releases;

    Query(int query_id, std::shared_ptr<int> counter) : id(query_id), releases(std::move(counter)) {}
    // Moving takes the counter away from the source, so the emptied temporary that `store` leaves
    // behind is destroyed without counting. Without this, each stored query would count more than
    // once.
    Query(Query&& other) noexcept : id(other.id), releases(std::move(other.releases)) {}
    Query& operator=(Query&&) = delete;
    ~Query() {
        if (releases) ++*releases;
    }
};

class HandleTableTest : public ::testing::Test {
protected:
    std::uint64_t store(int id) { return table.store(Query(id, releases)); }

    // The message of the runtime_error that `use` throws for a handle.
    std::string use_failure(std::uint64_t handle) {
        try {
            table.use(handle);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "no failure";
    }

    HandleTable<Query> table{memory_history_query_messages};
    // Declared after the table, so destroyed before it; entries still stored own the counter too,
    // which keeps it alive for their destructors.
    std::shared_ptr<int> releases = std::make_shared<int>(0);
};

TEST_F(HandleTableTest, HandsOutTheLowestFreeSlot) {
    EXPECT_EQ(store(10), 0u);
    EXPECT_EQ(store(11), 1u);
    EXPECT_EQ(store(12), 2u);
    table.release(1);
    EXPECT_EQ(*releases, 1);
    table.release(0);
    // Slots 1 and 0 were freed in that order but come back lowest first. With no gap left, the
    // next query opens slot 3.
    EXPECT_EQ(store(13), 0u);
    EXPECT_EQ(store(14), 1u);
    EXPECT_EQ(store(15), 3u);
    EXPECT_EQ(table.use(0).id, 13);
    EXPECT_EQ(table.use(2).id, 12);
    EXPECT_EQ(table.slot_count(), 4u);
}

TEST_F(HandleTableTest, RefusesHandlesPastItsSlotsAndEmptiedOnes) {
    EXPECT_EQ(use_failure(0), "Could not find the memory history query");
    store(1);
    store(2);
    table.release(0);
    EXPECT_EQ(use_failure(0), "Could not find the memory history query; did the query finish?");
    EXPECT_EQ(use_failure(2), "Could not find the memory history query");
    // The largest handle catches a bounds check that adds one to it and wraps to 0.
    EXPECT_EQ(use_failure(UINT64_MAX), "Could not find the memory history query");
    EXPECT_EQ(table.use(1).id, 2);
}

TEST_F(HandleTableTest, ReleasingAnythingButALiveHandleDoesNothing) {
    store(1);
    table.release(0);
    table.release(0);
    table.release(5);
    table.release(UINT64_MAX);
    EXPECT_EQ(*releases, 1);
    // A released slot still counts as a slot; only its entry is gone.
    EXPECT_EQ(table.slot_count(), 1u);
}

TEST_F(HandleTableTest, AFullTableReleasesTheNewQueryAndStaysAsItWas) {
    for (std::size_t i = 0; i < HandleTable<Query>::capacity; ++i) store(static_cast<int>(i));
    EXPECT_EQ(table.slot_count(), 2048u);
    try {
        store(-1);
        FAIL() << "a 2049th query was stored";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Too many memory history query running");
    }
    // The one release is the refused query's own; the 2048 stored ones are untouched.
    EXPECT_EQ(*releases, 1);
    EXPECT_EQ(table.slot_count(), 2048u);
    EXPECT_EQ(table.use(2047).id, 2047);

    table.release(700);
    EXPECT_EQ(store(-2), 700u);
    EXPECT_EQ(table.use(700).id, -2);
}

TEST_F(HandleTableTest, ClearReleasesEveryQueryAndEveryHandle) {
    store(1);
    store(2);
    store(3);
    table.release(1);
    table.clear();
    // One release came from `release(1)`, the other two from `clear`.
    EXPECT_EQ(*releases, 3);
    EXPECT_EQ(table.slot_count(), 0u);
    // With no slots left, handle 0 is past the end, so the message is the one without the
    // question.
    EXPECT_EQ(use_failure(0), "Could not find the memory history query");
    EXPECT_EQ(store(4), 0u);
}

// A search calls back into Python while its entry is in use; a query stored meanwhile
// must not move the entry in use.
TEST_F(HandleTableTest, AnEntryInUseStaysPutWhileOthersAreStored) {
    store(1);
    Query& in_use = table.use(0);
    for (int i = 0; i < 1000; ++i) store(i);
    EXPECT_EQ(&in_use, &table.use(0));
    EXPECT_EQ(in_use.id, 1);
}

}  // namespace
}  // namespace tormo::python
