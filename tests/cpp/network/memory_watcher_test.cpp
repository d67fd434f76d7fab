// Memory watchers against the stand-in, which keeps them for all its connections: adding with
// each display type, reading, listing and counting, each edit and its builder under the lock
// seen from a second client, deletion, and their notifications through the notification
// thread. Against a server of this process: answers no well-behaved server sends.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <capnp/any.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <kj/exception.h>

#include "capnp/client/src/client.h"
#include "capnp/client/src/memory_watcher_impl.h"
#include "tests/cpp/network/local_server.h"
#include "tests/cpp/network/notification_journal.h"
#include "tests/cpp/network/standin_process.h"

namespace tormo::network {
namespace {

using test::await_subscribers;
using test::Journal;
using test::LocalServer;
using test::note_lock_releases;
using test::StandinProcess;
using watcher::MemoryWatcher;
using watcher::Wire;
using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

// How a watcher is shown, written into a Type builder.
using TypeSetter = std::function<void(Wire::Type::Builder)>;

// Each entry pairs a name with the setter that writes that type. The name must be exactly what
// type_text() gives for the type written, since the adding test compares the two. The tests also
// pick entries by index, so a new entry belongs at the end: [0] is "int dec", [1] "uint hex", [2]
// "buffer oct qword", [3] "string utf16".
const std::vector<std::pair<std::string, TypeSetter>>& display_types() {
    static const std::vector<std::pair<std::string, TypeSetter>> types{
        {"int dec", [](Wire::Type::Builder t) { t.initInt().setBase(Wire::Type::Base::DEC); }},
        {"uint hex", [](Wire::Type::Builder t) { t.initUint().setBase(Wire::Type::Base::HEX); }},
        {"buffer oct qword",
         [](Wire::Type::Builder t) {
             auto buffer = t.initBuffer();
             buffer.setBase(Wire::Type::Base::OCT);
             buffer.setGrouping(Wire::Type::Grouping::QWORD);
         }},
        {"string utf16", [](Wire::Type::Builder t) { t.initString().setEncoding(Wire::Type::Encoding::UTF16); }},
    };
    return types;
}

// A display type as text, as display_types() names it.
std::string type_text(Wire::Type::Reader type) {
    // Both tables are indexed by the enumerant's number, so their entries must stay in the
    // schema's order.
    static const char* bases[] = {"bin", "oct", "dec", "hex"};
    static const char* groupings[] = {"byte", "word", "dword", "qword"};
    switch (type.which()) {
        case Wire::Type::INT: return std::string("int ") + bases[static_cast<int>(type.getInt().getBase())];
        case Wire::Type::UINT: return std::string("uint ") + bases[static_cast<int>(type.getUint().getBase())];
        case Wire::Type::BUFFER:
            return std::string("buffer ") + bases[static_cast<int>(type.getBuffer().getBase())] + " " +
                   groupings[static_cast<int>(type.getBuffer().getGrouping())];
        case Wire::Type::STRING:
            return type.getString().getEncoding() == Wire::Type::Encoding::UTF8 ? "string utf8" : "string utf16";
    }
    // Reached when the union tag matches no case above.
    return "unknown";
}

// A range as text: "v<linear>" or "p<physical>", then the bit offset and the size in bits.
std::string range_text(gen::trace::MemoryRange::Reader range) {
    const auto address = range.getAddress();
    // An address that is not physical is read as virtual, and of a virtual one just the linear
    // part is shown. A physical 0x1000 with bit offset 4 and 12 bits gives "p4096 4 12".
    const std::string where = address.which() == gen::trace::Address::PHYSICAL
                                  ? "p" + std::to_string(address.getPhysical())
                                  : "v" + std::to_string(address.getVirtual().getLinear());
    return where + " " + std::to_string(range.getBitOffset()) + " " + std::to_string(range.getSizeInBits());
}

// Joins name, description, range and type with "|", so that one string comparison covers the whole
// watcher. A watcher "w" at linear 16 shown as a decimal int gives "w|watch w|v16 0 64|int dec".
std::string data_text(Wire::MemoryWatcherData::Reader data) {
    return std::string(data.getName().cStr()) + "|" + data.getDescription().cStr() + "|" +
           range_text(data.getMemoryRange()) + "|" + type_text(data.getType());
}

// Derives the description from the name and fixes the size at 64 bits, so a test can predict the
// whole data_text() from the three arguments.
void fill_data(Wire::MemoryWatcherData::Builder data, const std::string& name, std::uint64_t linear,
               const TypeSetter& type) {
    data.setName(name);
    data.setDescription("watch " + name);
    // The bit offset is left unset and reads as its default, the "0" before "64" in the expected
    // texts.
    auto range = data.initMemoryRange();
    range.initAddress().initVirtual().setLinear(linear);
    range.setSizeInBits(64);
    type(data.initType());
}

class MemoryWatchers : public ::testing::Test {
protected:
    void SetUp() override {
        client.connect("127.0.0.1", server.port());
        other.connect("127.0.0.1", server.port());
        watchers.emplace(*client.memory_watcher());
        others.emplace(*other.memory_watcher());
    }

    // Adds a watcher through the first client and returns the id the server gave it. The builder
    // is moved into the call because it can be sent just once.
    std::uint64_t add(const std::string& name, std::uint64_t linear, const TypeSetter& type) {
        auto builder = watchers->get_add_watcher_builder();
        fill_data(builder.params().initData(), name, linear, type);
        return watchers->add_watcher(std::move(builder)).getWatcher().getId();
    }

    // Asks the server afresh through `from` and gives the watcher as text, or "none" when the
    // answer carries no watcher for that id.
    std::string stored(MemoryWatcher& from, std::uint64_t id) {
        const auto answer = from.watcher(id);
        return answer.hasWatcher() ? data_text(answer.getWatcher().getData()) : "none";
    }

    // Declared first so that it is destroyed last, after the clients connected to it.
    StandinProcess server;
    // Outlives the client, whose notification thread writes it until the client goes.
    Journal journal;
    CapnpClient client;
    CapnpClient other;
    // Optional because a handle can be had only from a connected client, and the clients connect
    // in SetUp().
    std::optional<MemoryWatcher> watchers;
    std::optional<MemoryWatcher> others;
};

// Ids are expected to count up from 1 in the order of adding. Each address is 0x600000 plus the
// id, so that watchers cannot be mistaken for one another: the first reads "int dec|watch int
// dec|v6291457 0 64|int dec".
TEST_F(MemoryWatchers, AddedWithEachDisplayTypeAndSeenByEveryClient) {
    std::uint64_t expected_id = 1;
    for (const auto& [name, type] : display_types()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(add(name, 0x600000 + expected_id, type), expected_id);
        EXPECT_EQ(stored(*others, expected_id),
                  name + "|watch " + name + "|v" + std::to_string(0x600000 + expected_id) + " 0 64|" + name);
        ++expected_id;
    }
    EXPECT_EQ(others->count(), display_types().size());
    const auto listed = others->watchers();
    ASSERT_EQ(listed.getWatchers().size(), display_types().size());
    // Index 3 is the fourth watcher added, so this checks that the list keeps the order of adding.
    EXPECT_EQ(listed.getWatchers()[3].getId(), 4u);
    EXPECT_EQ(stored(*others, 99), "none");
}

TEST_F(MemoryWatchers, EachEditUnderTheLock) {
    const auto id = add("w", 0x600000, display_types()[0].second);
    auto result = watchers->edit(id);
    ASSERT_EQ(result.status, edit_status::granted);
    // A reference into `result`, which owns the edit and with it the lock; it must not be used
    // once `result` is reset below.
    auto& edit = *result.watcher_edit;
    // The two refusals differ: a watcher that exists but is held gives already_locked, an id never
    // given out gives does_not_exist.
    EXPECT_EQ(others->edit(id).status, edit_status::already_locked);
    EXPECT_EQ(others->edit(id + 1).status, edit_status::does_not_exist);

    edit.edit_name("renamed");
    edit.edit_description("moved");
    auto range = edit.get_edit_memory_range_builder();
    auto new_range = range.params().initMemoryRange();
    new_range.initAddress().setPhysical(0x1000);
    // An offset and a size other than the defaults show that both travel with the range.
    new_range.setBitOffset(4);
    new_range.setSizeInBits(12);
    edit.edit_memory_range(std::move(range));
    EXPECT_EQ(stored(*others, id), "renamed|moved|p4096 4 12|int dec");

    auto type = edit.get_edit_type_builder();
    display_types()[3].second(type.params().initType());
    edit.edit_type(std::move(type));
    EXPECT_EQ(stored(*others, id), "renamed|moved|p4096 4 12|string utf16");

    auto all = edit.get_edit_watcher_builder();
    fill_data(all.params().initData(), "all", 0x7000, display_types()[2].second);
    edit.edit_all(std::move(all));
    // Every part is replaced at once: 0x7000 is 28672, and the range goes from the earlier "4 12"
    // back to "0 64".
    EXPECT_EQ(stored(*others, id), "all|watch all|v28672 0 64|buffer oct qword");
    // A builder is spent once sent.
    EXPECT_THROW(all.params(), std::logic_error);

    // Destroying the result lets the lock go: the other client takes it once the server
    // answered a later request of the releasing connection.
    result = {};
    // This count is that later request; without it the next edit could still find the watcher
    // locked.
    EXPECT_EQ(watchers->count(), 1u);
    EXPECT_EQ(others->edit(id).status, edit_status::granted);
}

TEST_F(MemoryWatchers, DeletingThroughTheLock) {
    const auto id = add("w", 0x600000, display_types()[1].second);
    {
        auto result = watchers->edit(id);
        ASSERT_EQ(result.status, edit_status::granted);
        // std::move is just a cast here: the edit object stays inside `result`, which is why it
        // can still be called below.
        std::move(*result.watcher_edit).delete_watcher();
        EXPECT_EQ(stored(*others, id), "none");
        // The edit is still held; its edits of what is gone are not reported.
        EXPECT_NO_THROW(result.watcher_edit->edit_name("late"));
    }
    // With the watcher gone, its id is unknown to the server, so the answer is neither granted nor
    // already_locked.
    EXPECT_EQ(others->edit(id).status, edit_status::does_not_exist);
    EXPECT_EQ(others->count(), 0u);
}

TEST_F(MemoryWatchers, HandlesThatRefuse) {
    const auto id = add("w", 0x600000, display_types()[1].second);
    // A moved-from handle refuses with a message of its own, different from the one given after a
    // disconnect.
    MemoryWatcher moved = std::move(*watchers);
    EXPECT_THAT([&] { watchers->count(); },
                ThrowsMessage<std::runtime_error>("The memory watcher client isn't ready."));
    auto result = moved.edit(id);
    // The optional in `result` still has a value after this, a moved-from edit, so calling through
    // it below is valid and reaches the refusal.
    auto edit = std::move(*result.watcher_edit);
    EXPECT_THAT([&] { result.watcher_edit->edit_name("x"); },
                ThrowsMessage<std::runtime_error>("The memory watcher edit client isn't ready."));
    // Made while still connected, to show that the disconnect also reaches a builder that was
    // never sent.
    auto builder = edit.get_edit_type_builder();
    // Set up on the client that stays connected, and before the disconnect, so that the release it
    // causes is not missed.
    ASSERT_TRUE(note_lock_releases(other, server, journal));
    // Once the connection closes, what it made holds nothing and says so.
    client.disconnect();
    const char* closed = "Attempt to get memory watcher service on disconnected client";
    EXPECT_THAT([&] { builder.params(); }, ThrowsMessage<std::runtime_error>(closed));
    EXPECT_THAT([&] { edit.edit_name("x"); }, ThrowsMessage<std::runtime_error>(closed));
    EXPECT_THAT([&] { moved.count(); }, ThrowsMessage<std::runtime_error>(closed));
    // Free once the server has seen the connection close.
    EXPECT_THAT(journal.wait_for(1), ElementsAre("watcher released " + std::to_string(id)));
    // The lock was held through the closed connection; the wait above keeps this request from
    // arriving before the server has let it go.
    EXPECT_EQ(others->edit(id).status, edit_status::granted);
    EXPECT_THAT([&] { client.memory_watcher(); }, ThrowsMessage<std::runtime_error>(closed));
}

TEST_F(MemoryWatchers, ChangesReachTheCallbacksInOrder) {
    watcher::MemoryWatcherCallbacks callbacks;
    // Readers are views into a received message, so the callbacks turn them into text at once and
    // keep nothing that points into it.
    callbacks.on_watcher_added = [this](Wire::MemoryWatcher::Reader w) {
        journal.add("added " + std::to_string(w.getId()) + " " + data_text(w.getData()));
    };
    callbacks.on_name_edited = [this](std::uint64_t id, std::string name) {
        journal.add("name " + std::to_string(id) + " " + name);
    };
    callbacks.on_description_edited = [this](std::uint64_t id, std::string description) {
        journal.add("description " + std::to_string(id) + " " + description);
    };
    callbacks.on_memory_range_edited = [this](std::uint64_t id, gen::trace::MemoryRange::Reader range) {
        journal.add("range " + std::to_string(id) + " " + range_text(range));
    };
    callbacks.on_type_edited = [this](std::uint64_t id, Wire::Type::Reader type) {
        journal.add("type " + std::to_string(id) + " " + type_text(type));
    };
    // Left empty: those notifications fail on the server's side, the others arrive.
    callbacks.on_all_data_edited = nullptr;
    callbacks.on_watcher_deleted = [this](std::uint64_t id) { journal.add("deleted " + std::to_string(id)); };
    callbacks.on_watcher_lock_released = [this](std::uint64_t id) { journal.add("released " + std::to_string(id)); };
    client.enable_push({{}, callbacks});
    // The subscription must be in place before the first change, or the "added" line could be
    // missing.
    ASSERT_TRUE(await_subscribers(server, "MemoryWatchers", 1));

    const auto id = add("w", 16, display_types()[0].second);
    {
        // The edits come from the other client, so the notifications tell of changes that the
        // subscribed client did not make.
        auto result = others->edit(id);
        auto& edit = *result.watcher_edit;
        edit.edit_name("n");
        edit.edit_description("d");
        auto range = edit.get_edit_memory_range_builder();
        // The size is not set either, hence "v32 0 0" in the expected line.
        range.params().initMemoryRange().initAddress().initVirtual().setLinear(32);
        edit.edit_memory_range(std::move(range));
        auto type = edit.get_edit_type_builder();
        display_types()[1].second(type.params().initType());
        edit.edit_type(std::move(type));
        // Sent between two changes that do have callbacks: "deleted" and "released" must still
        // arrive after the notification that fails.
        auto all = edit.get_edit_watcher_builder();
        fill_data(all.params().initData(), "x", 48, display_types()[0].second);
        edit.edit_all(std::move(all));
        // Deletes while the lock is held; the lock goes at the end of the block, so "deleted"
        // comes before "released".
        std::move(edit).delete_watcher();
    }
    // Eight changes were made but seven lines are expected, since edit_all has no callback to
    // write one.
    EXPECT_THAT(journal.wait_for(7), ElementsAre("added 1 w|watch w|v16 0 64|int dec", "name 1 n", "description 1 d",
                                                 "range 1 v32 0 0", "type 1 uint hex", "deleted 1", "released 1"));
}

// The two cases are told apart: without a connection the accessor throws, while a connected server
// that lacks the feature gives an empty optional.
TEST(MemoryWatchersAbsent, NoFeatureAndNotConnected) {
    StandinProcess server({"--null", "memoryWatchers"});
    CapnpClient client;
    EXPECT_THAT([&] { client.memory_watcher(); },
                ThrowsMessage<std::runtime_error>("Attempt to get memory watcher service on disconnected client"));
    client.connect("127.0.0.1", server.port());
    EXPECT_FALSE(client.memory_watcher().has_value());
}

// Answers that no well-behaved server sends, by the watcher id asked: an all-zero result (the
// lock granted without a capability), an unknown tag, a refusal without its reason.
class OddWatchers final : public Wire::Server {
protected:
    // Id 1 falls through both conditions and leaves the result zeroed, which reads as granted with
    // a null capability.
    kj::Promise<void> edit(EditContext context) override {
        auto result = context.getResults().initEditResult();
        const auto id = context.getParams().getId();
        // Writes the union's tag as a raw byte, because the generated setters can produce only the
        // tags the schema knows.
        if (id == 2) capnp::toAny(result).getDataSection()[0] = 5;
        if (id == 3) capnp::toAny(result).getDataSection()[0] = 1;
        return kj::READY_NOW;
    }
    // No data section at all.
    kj::Promise<void> count(CountContext) override { return kj::READY_NOW; }
};

// An absent count reads as its default, 0. An unknown tag and a refusal without a reason both end
// as already_locked, so neither is taken for a granted lock.
TEST(MemoryWatchersOddServer, ReadsWhatItCanAndRefusesTheRest) {
    LocalServer local;
    auto watchers = local.serve<MemoryWatcher, watcher::impl::MemoryWatcher>(kj::heap<OddWatchers>());
    EXPECT_EQ(watchers.count(), 0u);
    EXPECT_EQ(watchers.edit(2).status, edit_status::already_locked);
    EXPECT_EQ(watchers.edit(3).status, edit_status::already_locked);
    // A null capability does not change the status; it shows when the edit is first used.
    auto granted = watchers.edit(1);
    ASSERT_EQ(granted.status, edit_status::granted);
    // The capability is null: its requests fail in the RPC library.
    EXPECT_THROW(granted.watcher_edit->edit_name("x"), kj::Exception);
}

}  // namespace
}  // namespace tormo::network
