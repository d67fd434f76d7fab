// The search in memory against the stand-in: the events of a search, in order across its
// advances, checked against the recording's model; callbacks that throw; the server failing
// or dropping the connection in the middle of an advance. Against a callback server of this
// process: the conversion of events that no well-behaved server sends.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <capnp/any.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <kj/exception.h>

#include "capnp/client/src/client.h"
#include "capnp/client/src/search_in_memory.h"
#include "capnp/client/src/search_in_memory_impl.h"
#include "capnp/client/src/trace.h"
#include "tests/cpp/network/local_server.h"
#include "tests/cpp/network/standin_process.h"

namespace tormo::network {
namespace {

using extracted::VirtualAddress;
using search_in_memory::OnEvent;
using test::LocalServer;
using test::StandinProcess;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// One event as received, with the advance that delivered it.
struct Received {
    std::string kind;
    std::uint64_t match_id = 0;
    std::uint64_t transition_id = 0;
    std::uint64_t start_address = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::optional<VirtualAddress> virtual_address;
    int advance = 0;
};

struct Journal {
    std::vector<Received> events;
    int advance = 0;
    // The receiver throws on the event of this index, after recording it.
    std::optional<std::size_t> throw_at;
    bool destroyed = false;
};

class Recorder final : public OnEvent {
public:
    explicit Recorder(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    ~Recorder() override { journal_->destroyed = true; }

    // Something of the same connection for the receiver to own.
    void keep(trace::Trace trace) { kept_.emplace(std::move(trace)); }

    void on_new(const search_in_memory::event::New& e) override {
        record({"new", e.match_id, e.transition_id, e.start_address, 0, 0, e.virtual_address});
    }
    void on_first_access(const search_in_memory::event::FirstAccess& e) override {
        record({"first_access", e.match_id, e.transition_id, e.start_address, 0, 0, e.virtual_address});
    }
    void on_access(const search_in_memory::event::Access& e) override {
        record({"access", e.match_id, e.transition_id, 0, e.access_offset, e.access_size, e.virtual_address});
    }
    void on_del(const search_in_memory::event::Del& e) override {
        record({"deletion", e.match_id, e.transition_id, 0, 0, 0, e.virtual_address});
    }

private:
    void record(Received event) {
        event.advance = journal_->advance;
        journal_->events.push_back(event);
        if (journal_->throw_at == journal_->events.size() - 1) throw std::runtime_error("receiver is full");
    }

    std::shared_ptr<Journal> journal_;
    std::optional<trace::Trace> kept_;
};

std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

struct Expected {
    std::vector<Received> events;
    std::uint64_t step = 0;
};

// The events that the recording predicts, with the advance of each (every advance covers
// `step` transitions from `begin`).
Expected expected_events(StandinProcess& server, const std::string& pattern, std::uint64_t begin, std::uint64_t end) {
    const auto facts = server.facts(R"("of": "search", "pattern": ")" + pattern + R"(", "begin": )" +
                                    std::to_string(begin) + R"(, "end": )" + std::to_string(end));
    Expected expected{{}, facts.get<std::uint64_t>("step")};
    for (const auto& [unused, fact] : facts.get_child("events")) {
        Received event;
        event.kind = fact.get<std::string>("kind");
        event.match_id = fact.get<std::uint64_t>("match_id");
        event.transition_id = fact.get<std::uint64_t>("transition_id");
        event.start_address = fact.get<std::uint64_t>("start_address", 0);
        event.offset = fact.get<std::uint64_t>("offset", 0);
        event.size = fact.get<std::uint64_t>("size", 0);
        event.virtual_address = VirtualAddress(fact.get<std::uint64_t>("virtual_address"));
        event.advance = static_cast<int>((event.transition_id - begin) / expected.step);
        expected.events.push_back(event);
    }
    return expected;
}

void expect_same(const std::vector<Received>& actual, const std::vector<Received>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].kind, expected[i].kind);
        EXPECT_EQ(actual[i].match_id, expected[i].match_id);
        EXPECT_EQ(actual[i].transition_id, expected[i].transition_id);
        EXPECT_EQ(actual[i].start_address, expected[i].start_address);
        EXPECT_EQ(actual[i].offset, expected[i].offset);
        EXPECT_EQ(actual[i].size, expected[i].size);
        ASSERT_TRUE(actual[i].virtual_address);
        EXPECT_EQ(actual[i].virtual_address->segment_register, extracted::SegmentRegister::none);
        EXPECT_EQ(actual[i].virtual_address->offset, expected[i].virtual_address->offset);
        EXPECT_EQ(actual[i].advance, expected[i].advance);
    }
}

constexpr std::uint64_t recorded_transitions = 3000;
// rdx's bytes 2 and 3 (0xDEAD0000 + n): written and read all along.
constexpr const char* dead = "adde";
// The value that transition 8 writes: one match, read once, overwritten at 136.
constexpr const char* eight = "0800000000000000";

class SearchInMemory : public ::testing::Test {
protected:
    void SetUp() override { client.connect("127.0.0.1", server.port()); }

    StandinProcess server;
    CapnpClient client;
};

TEST_F(SearchInMemory, EventsInOrderAcrossAdvances) {
    struct Case {
        const char* pattern;
        std::uint64_t begin;
        std::uint64_t end;
    };
    // The whole trace; a range whose matches were written before it (first accesses); a
    // match that is deleted; an empty pattern.
    for (const Case& c : {Case{dead, 0, recorded_transitions}, Case{dead, 1000, 2000},
                          Case{eight, 0, recorded_transitions}, Case{"", 0, recorded_transitions}}) {
        SCOPED_TRACE(std::string(c.pattern) + " " + std::to_string(c.begin));
        const Expected expected = expected_events(server, c.pattern, c.begin, c.end);
        auto view = client.search_view();
        if (c.begin != 0 || c.end != recorded_transitions) view.filterByTransition(c.begin, c.end);
        auto journal = std::make_shared<Journal>();
        auto query = view.query(from_hex(c.pattern), std::make_unique<Recorder>(journal));

        bool finished = false;
        for (; !finished && journal->advance < 100; ++journal->advance) {
            finished = query.advance(10);
            EXPECT_EQ(query.progress(), std::min(c.begin + (journal->advance + 1) * expected.step, c.end));
        }
        EXPECT_TRUE(finished);
        EXPECT_EQ(static_cast<std::uint64_t>(journal->advance), (c.end - c.begin + expected.step - 1) / expected.step);
        expect_same(journal->events, expected.events);

        // A finished search stays finished and says nothing more.
        const auto received = journal->events.size();
        EXPECT_TRUE(query.advance(10));
        EXPECT_EQ(journal->events.size(), received);
    }
}

TEST_F(SearchInMemory, EachQueryHasItsOwnCallbacks) {
    auto view = client.search_view();
    auto dead_journal = std::make_shared<Journal>();
    auto eight_journal = std::make_shared<Journal>();
    auto dead_query = view.query(from_hex(dead), std::make_unique<Recorder>(dead_journal));
    auto eight_query = view.query(from_hex(eight), std::make_unique<Recorder>(eight_journal));
    for (bool finished = false; !finished; ++dead_journal->advance, ++eight_journal->advance) {
        finished = eight_query.advance(10);
        EXPECT_EQ(dead_query.advance(10), finished);
    }
    expect_same(dead_journal->events, expected_events(server, dead, 0, recorded_transitions).events);
    expect_same(eight_journal->events, expected_events(server, eight, 0, recorded_transitions).events);
}

// What a callback throws fails that one call of the server. The stand-in then fails the
// advance in its middle, after the events before it, and stays at that event; the failure
// reaches the caller as the server's message, the connection lives on.
TEST_F(SearchInMemory, ACallbackThatThrows) {
    const auto expected = expected_events(server, dead, 0, recorded_transitions).events;
    const std::vector<std::pair<std::string, std::string>> methods{
        {"new", "onNew"}, {"first_access", "onFirstAccess"}, {"access", "onAccess"}, {"deletion", "onDeletion"}};
    std::string method;
    for (const auto& [kind, name] : methods) {
        if (kind == expected.at(2).kind) method = name;
    }
    auto journal = std::make_shared<Journal>();
    journal->throw_at = 2;
    auto query = client.search_view().query(from_hex(dead), std::make_unique<Recorder>(journal));
    try {
        query.advance(10);
        FAIL() << "the advance succeeded";
    } catch (const ConnectionError&) {
        FAIL() << "connection lost";
    } catch (const std::runtime_error& failure) {
        EXPECT_THAT(failure.what(), HasSubstr("OnEvent." + method + " failed: "));
        EXPECT_THAT(failure.what(), HasSubstr("receiver is full"));
    }
    EXPECT_EQ(journal->events.size(), 3u);

    // The next advances deliver that event again and the rest.
    journal->throw_at.reset();
    while (!query.advance(10)) ++journal->advance;
    journal->events.erase(journal->events.begin() + 2);
    ASSERT_EQ(journal->events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(journal->events[i].kind, expected[i].kind);
        EXPECT_EQ(journal->events[i].match_id, expected[i].match_id);
    }
}

// A failure of the server comes before anything of the advance; a dropped connection after
// the events that the advance had delivered.
TEST_F(SearchInMemory, TheServerFailsOrDropsAnAdvance) {
    const auto expected = expected_events(server, dead, 0, recorded_transitions);
    std::size_t first_advance = 0;
    while (first_advance < expected.events.size() && expected.events[first_advance].advance == 0) ++first_advance;
    ASSERT_GT(first_advance, 0u);

    {
        server.add_rule(R"("action": "fail", "message": "search stopped", "method": "Query.advance", "times": 1)");
        auto journal = std::make_shared<Journal>();
        auto query = client.search_view().query(from_hex(dead), std::make_unique<Recorder>(journal));
        EXPECT_THAT([&] { query.advance(10); }, ::testing::ThrowsMessage<std::runtime_error>("search stopped"));
        EXPECT_TRUE(journal->events.empty());
        EXPECT_FALSE(query.advance(10));
        EXPECT_EQ(journal->events.size(), first_advance);
    }
    {
        server.add_rule(R"("action": "drop", "method": "Query.advance", "times": 1)");
        auto journal = std::make_shared<Journal>();
        auto query = client.search_view().query(from_hex(dead), std::make_unique<Recorder>(journal));
        EXPECT_THROW(query.advance(10), ConnectionError);
        EXPECT_EQ(journal->events.size(), first_advance);
    }
}

TEST_F(SearchInMemory, AQueryKeptPastItsConnection) {
    auto journal = std::make_shared<Journal>();
    auto recorder = std::make_unique<Recorder>(journal);
    Recorder& receiver = *recorder;
    auto query = client.search_view().query(from_hex(dead), std::move(recorder));
    EXPECT_FALSE(query.advance(10));
    // Made after the query: it is still to be released when the callbacks, and with them
    // the receiver that owns it, go.
    receiver.keep(client.trace());

    client.disconnect();

    // Its callbacks were let go with the connection.
    EXPECT_TRUE(journal->destroyed);
    EXPECT_THAT([&] { query.advance(10); }, ::testing::ThrowsMessage<std::runtime_error>(
                                                "Attempt to get search in memory service on disconnected client"));
    EXPECT_THAT([&] { client.search_view(); }, ::testing::ThrowsMessage<std::runtime_error>(
                                                   "Attempt to get search in memory service on disconnected client"));
}

TEST(SearchInMemoryAccessor, ANullViewFailsAtTheFirstAdvance) {
    StandinProcess server({"--null", "searchInMemory"});
    CapnpClient client;
    client.connect("127.0.0.1", server.port());
    auto query = client.search_view().query("x", std::make_unique<Recorder>(std::make_shared<Journal>()));
    try {
        query.advance(10);
        FAIL() << "advanced";
    } catch (const ConnectionError&) {
        FAIL() << "connection lost";
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(client.ping());
}

// The callback server alone, called from this process with events shaped by hand.
TEST(SearchCallbacks, EventsThatNoWellBehavedServerSends) {
    LocalServer local;
    auto journal = std::make_shared<Journal>();
    gen::search_in_memory::OnEvent::Client callbacks =
        kj::heap<search_in_memory::impl::OnEvent>(std::make_unique<Recorder>(journal));
    auto send = [&](auto shape) {
        auto request = callbacks.onNewRequest();
        auto event = request.initNewEvent();
        event.setMatchId(7);
        shape(event);
        request.send().wait(local.wait_scope());
    };

    // No virtualAddress at all reads as `some` linear 0; an explicit `none` is empty.
    send([](auto) {});
    send([](auto event) { event.initVirtualAddress().setNone(); });
    ASSERT_EQ(journal->events.size(), 2u);
    ASSERT_TRUE(journal->events[0].virtual_address);
    EXPECT_EQ(journal->events[0].virtual_address->offset, 0u);
    EXPECT_FALSE(journal->events[1].virtual_address);
    EXPECT_EQ(journal->events[1].match_id, 7u);

    // An unknown tag fails the call before the receiver hears of it.
    EXPECT_THAT(
        [&] {
            send([](auto event) { capnp::AnyStruct::Builder(event.initVirtualAddress()).getDataSection()[0] = 2; });
        },
        ::testing::Throws<kj::Exception>(
            ::testing::Property(&kj::Exception::getDescription,
                                ::testing::Eq(kj::StringPtr("std::exception: Unknown value in enumeration")))));
    EXPECT_EQ(journal->events.size(), 2u);

    // What the receiver throws fails the call, and goes no further.
    journal->throw_at = 2;
    EXPECT_THROW(send([](auto) {}), kj::Exception);
    EXPECT_EQ(journal->events.size(), 3u);
}

}  // namespace
}  // namespace tormo::network
