// The memory-history client: each narrowing and order, alone and chained, against the
// recording's model in the stand-in; paging to the end; and, against a server of this
// process, the batches of next_n and answers that no well-behaved server sends.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <capnp/any.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <kj/exception.h>

#include "capnp/client/src/client.h"
#include "capnp/client/src/memory_history.h"
#include "capnp/client/src/memory_history_impl.h"
#include "tests/cpp/network/canned_query.h"
#include "tests/cpp/network/local_server.h"
#include "tests/cpp/network/standin_process.h"

namespace tormo::network {
namespace {

using memhist::MemoryAccess;
using memhist::MemoryHistoryView;
using memhist::Order;
using test::CannedQuery;
using test::LocalServer;
using test::StandinProcess;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// More than the recording's whole history.
constexpr std::uint64_t everything = 100000;
// The most accesses that one nextN asks for.
constexpr std::uint64_t batch = 500000;
constexpr std::uint64_t no_limit = std::numeric_limits<std::uint64_t>::max();

std::vector<std::uint64_t> row_ids(const std::vector<MemoryAccess>& accesses) {
    std::vector<std::uint64_t> ids;
    for (const auto& access : accesses) ids.push_back(access.row_id);
    return ids;
}

// The row ids from `begin` up to `end`, end excluded.
std::vector<std::uint64_t> rows_between(std::uint64_t begin, std::uint64_t end) {
    std::vector<std::uint64_t> ids;
    for (std::uint64_t id = begin; id < end; ++id) ids.push_back(id);
    return ids;
}

// A server script: request `failing` fails, every other is answered.
CannedQuery::Script fail_at(std::size_t failing) {
    return [failing](std::size_t request) {
        return request == failing ? CannedQuery::Turn::fail : CannedQuery::Turn::answer;
    };
}

// What a call that must fail threw, as text.
std::string failure_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const kj::Exception& failure) {
        return failure.getDescription().cStr();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "no failure";
}

// The accesses that the recording predicts for the view made by `steps`, a JSON list.
std::vector<MemoryAccess> expected_accesses(StandinProcess& server, const std::string& steps) {
    std::vector<MemoryAccess> accesses;
    const auto facts = server.facts(R"("of": "memory-history", "steps": )" + steps);
    for (const auto& [unused, fact] : facts.get_child("accesses")) {
        MemoryAccess access;
        access.row_id = fact.get<std::uint64_t>("row_id");
        access.transition = fact.get<std::uint64_t>("transition");
        access.physical_address = fact.get<std::uint64_t>("physical");
        if (fact.get<std::string>("virtual") != "null") {
            access.virtual_address = extracted::VirtualAddress(fact.get<std::uint64_t>("virtual"));
        }
        access.size = fact.get<std::uint64_t>("size");
        access.operation = static_cast<MemoryAccess::Operation>(fact.get<std::uint32_t>("operation"));
        accesses.push_back(access);
    }
    return accesses;
}

// Every field, not only the row id that equality compares.
void expect_same(const std::vector<MemoryAccess>& actual, const std::vector<MemoryAccess>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].row_id, expected[i].row_id);
        EXPECT_EQ(actual[i].transition, expected[i].transition);
        EXPECT_EQ(actual[i].physical_address, expected[i].physical_address);
        ASSERT_EQ(actual[i].virtual_address.has_value(), expected[i].virtual_address.has_value());
        if (actual[i].virtual_address) {
            EXPECT_EQ(actual[i].virtual_address->segment_register, extracted::SegmentRegister::none);
            EXPECT_EQ(actual[i].virtual_address->offset, expected[i].virtual_address->offset);
        }
        EXPECT_EQ(actual[i].size, expected[i].size);
        EXPECT_EQ(actual[i].operation, expected[i].operation);
    }
}

class MemoryHistory : public ::testing::Test {
protected:
    void SetUp() override { client.connect("127.0.0.1", server.port()); }

    MemoryHistoryView view() { return client.memory_history_view().value(); }

    StandinProcess server;
    CapnpClient client;
};

TEST_F(MemoryHistory, NarrowingsAndOrdersAloneAndChained) {
    struct Case {
        const char* name;
        std::function<void(MemoryHistoryView&)> narrow;
        std::string steps;
    };
    const std::vector<Case> cases{
        {"whole history", [](auto&) {}, "[]"},
        {"transitions", [](auto& v) { v.filterByTransition(10, 20); }, R"([["transition", 10, 20]])"},
        {"physical addresses", [](auto& v) { v.filterByPhysicalAddress(0x200000, 0x200010); },
         R"([["physical", 2097152, 2097168]])"},
        // The device writes, which have no virtual address.
        {"low memory", [](auto& v) { v.filterByPhysicalAddress(0, 0x100000); }, R"([["physical", 0, 1048576]])"},
        {"reads", [](auto& v) { v.filterByOperation(true, false, false); }, R"([["operation", true, false, false]])"},
        {"writes and executions", [](auto& v) { v.filterByOperation(false, true, true); },
         R"([["operation", false, true, true]])"},
        {"nothing", [](auto& v) { v.filterByOperation(false, false, false); },
         R"([["operation", false, false, false]])"},
        {"descending", [](auto& v) { v.orderByTransition(Order::descending); }, R"([["order", 2]])"},
        {"ascending", [](auto& v) { v.orderByTransition(Order::ascending); }, R"([["order", 1]])"},
        {"descending then unordered",
         [](auto& v) { v.orderByTransition(Order::descending).orderByTransition(Order::unordered); },
         R"([["order", 2], ["order", 0]])"},
        {"chained",
         [](auto& v) {
             v.filterByTransition(100, 300).filterByOperation(false, true, false).orderByTransition(Order::descending);
         },
         R"([["transition", 100, 300], ["operation", false, true, false], ["order", 2]])"},
        {"twice the same kind", [](auto& v) { v.filterByTransition(100, 300).filterByTransition(250, 400); },
         R"([["transition", 100, 300], ["transition", 250, 400]])"},
        {"empty range", [](auto& v) { v.filterByTransition(20, 10); }, R"([["transition", 20, 10]])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto narrowed = view();
        c.narrow(narrowed);
        auto query = narrowed.query();
        expect_same(query.next_n(everything), expected_accesses(server, c.steps));
    }
}

TEST_F(MemoryHistory, NarrowingGivesTheSameViewAndLeavesEarlierQueriesAlone) {
    auto v = view();
    auto before = v.query();
    EXPECT_EQ(&v.filterByTransition(0, 2), &v);
    EXPECT_EQ(&v.filterByPhysicalAddress(0, 1), &v);
    EXPECT_EQ(&v.filterByOperation(true, true, true), &v);
    EXPECT_EQ(&v.orderByTransition(Order::ascending), &v);
    EXPECT_THAT(v.query().next_n(everything), IsEmpty());
    expect_same(before.next_n(everything), expected_accesses(server, "[]"));
}

TEST_F(MemoryHistory, PagingToTheEnd) {
    auto v = view();
    v.filterByTransition(0, 10);
    const auto expected = expected_accesses(server, R"([["transition", 0, 10]])");
    ASSERT_EQ(expected.size(), 20u);

    auto by_batch = v.query();
    std::vector<MemoryAccess> read = by_batch.next_n(15);
    EXPECT_EQ(read.size(), 15u);
    const auto rest = by_batch.next_n(15);
    EXPECT_EQ(rest.size(), 5u);
    read.insert(read.end(), rest.begin(), rest.end());
    expect_same(read, expected);
    EXPECT_THAT(by_batch.next_n(15), IsEmpty());

    auto one_by_one = v.query();
    std::vector<MemoryAccess> read_singly;
    while (auto access = one_by_one.next()) read_singly.push_back(*access);
    expect_same(read_singly, expected);
    EXPECT_FALSE(one_by_one.next());
}

TEST_F(MemoryHistory, ZeroAccessesSendsNothing) {
    auto query = view().query();
    server.clear_requests();
    EXPECT_THAT(query.next_n(0), IsEmpty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(MemoryHistory, AnUnknownOrderIsRefusedAndTheViewStays) {
    auto v = view();
    v.filterByTransition(0, 1);
    server.clear_requests();
    EXPECT_THAT([&] { v.orderByTransition(static_cast<Order>(3)); },
                ::testing::ThrowsMessage<std::runtime_error>("Unexpected order"));
    EXPECT_TRUE(server.requests().empty());
    expect_same(v.query().next_n(everything), expected_accesses(server, R"([["transition", 0, 1]])"));
}

// A narrowing is not waited for: its failure shows at the query, as the RPC library's exception.
TEST_F(MemoryHistory, AFailedNarrowingShowsAtTheQuery) {
    server.add_rule(
        R"("action": "fail", "message": "no such range", "method": "MemoryHistoryView.filterByTransition")");
    auto v = view();
    v.filterByTransition(5, 6);
    EXPECT_THAT([&] { v.query(); },
                ::testing::Throws<kj::Exception>(::testing::Property(
                    &kj::Exception::getDescription,
                    ::testing::Eq(kj::StringPtr("remote exception: std::exception: no such range")))));
}

// The first batch fails while the server answers the next one with the whole history: the
// next calls get all of it, in order, one access at a time or in a batch.
TEST_F(MemoryHistory, AFailedBatchLosesNothingTheServerAnswered) {
    const auto expected = expected_accesses(server, "[]");
    auto query = view().query();
    server.add_rule(R"("action": "fail", "message": "busy", "method": "Query.nextN", "times": 1)");
    EXPECT_EQ(failure_of([&] { query.next_n(2 * batch); }), "remote exception: std::exception: busy");
    std::vector<MemoryAccess> read;
    read.push_back(query.next().value());
    const auto rest = query.next_n(everything);
    read.insert(read.end(), rest.begin(), rest.end());
    expect_same(read, expected);
    EXPECT_THAT(query.next_n(everything), IsEmpty());
}

// The answers a query keeps are let go as the connection closes, which must not wait for them.
TEST_F(MemoryHistory, DisconnectingDropsWhatAQueryKept) {
    auto query = view().query();
    server.add_rule(R"("action": "fail", "message": "busy", "method": "Query.nextN", "times": 1)");
    EXPECT_THROW(query.next_n(3 * batch), kj::Exception);
    client.disconnect();
    EXPECT_THAT([&] { query.next_n(1); }, ::testing::ThrowsMessage<std::runtime_error>(
                                              "Attempt to get memory history service on disconnected client"));
    EXPECT_THAT([&] { query.next(); }, ::testing::ThrowsMessage<std::runtime_error>(
                                           "Attempt to get memory history service on disconnected client"));
}

TEST(MemoryHistoryAccessor, AbsentFeatureAndClosedConnection) {
    StandinProcess server({"--null", "memoryHistory"});
    CapnpClient client;
    client.connect("127.0.0.1", server.port());
    EXPECT_FALSE(client.memory_history_view());
    client.disconnect();
    EXPECT_THAT(
        [&] { client.memory_history_view(); },
        ::testing::ThrowsMessage<std::runtime_error>("Attempt to get memory history service on disconnected client"));
}

TEST(NextN, BatchesAcrossTheBatchSize) {
    struct Case {
        std::uint64_t n;
        std::vector<std::uint64_t> requests;
    };
    const std::vector<Case> cases{
        {0, {}},
        {7, {7}},
        {batch, {batch}},
        {batch + 1, {batch, 1}},
        {2 * batch, {batch, batch}},
        {2 * batch + 7, {batch, batch, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        LocalServer local;
        std::vector<std::uint64_t> asked;
        auto query = local.serve<memhist::Query, memhist::impl::Query>(kj::heap<CannedQuery>(3 * batch, asked));
        const auto accesses = query.next_n(c.n);
        EXPECT_EQ(asked, c.requests);
        ASSERT_EQ(accesses.size(), c.n);
        for (std::uint64_t i = 0; i < c.n; i += 99991) EXPECT_EQ(accesses[i].row_id, i);
    }
}

// The history ends inside the first batch: what it held, and no batch after the empty one read.
TEST(NextN, StopsWhereTheHistoryEnds) {
    LocalServer local;
    std::vector<std::uint64_t> asked;
    auto query = local.serve<memhist::Query, memhist::impl::Query>(kj::heap<CannedQuery>(200, asked));
    const auto accesses = query.next_n(2 * batch + 7);
    EXPECT_EQ(accesses.size(), 200u);
    EXPECT_EQ(accesses.back().row_id, 199u);
    EXPECT_EQ(asked, (std::vector<std::uint64_t>{batch, batch, 7}));
}

// However large n is, what is asked follows what the server holds, a few batches at a time.
TEST(NextN, AHugeCountAsksOnlyAFewBatchesPastTheEnd) {
    LocalServer local;
    std::vector<std::uint64_t> asked;
    const std::uint64_t total = 2 * batch + 1;
    auto query = local.serve<memhist::Query, memhist::impl::Query>(kj::heap<CannedQuery>(total, asked));
    const auto accesses = query.next_n(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(accesses.size(), total);
    EXPECT_LE(asked.size(), 6u);
    EXPECT_THAT(asked, ::testing::Each(batch));
}

TEST(NextN, AnswersThatNoWellBehavedServerSends) {
    using Results = gen::memhist::Query::NextNResults::Builder;
    struct Case {
        const char* name;
        std::uint64_t n;
        CannedQuery::Reshape reshape;
        const char* failure;
    };
    const std::vector<Case> cases{
        // A whole batch of elements of no size: a few bytes on the wire.
        {"elements of no size", batch,
         [](Results r) {
             capnp::AnyStruct::Builder(kj::mv(r)).getPointerSection()[0].initAsListOfAnyStruct(0, 0, batch);
         },
         "Malformed answer: a list whose elements carry no data"},
        // Eight elements to a word, each of which would become a whole access.
        {"elements of a byte", batch,
         [](Results r) {
             capnp::AnyStruct::Builder(kj::mv(r)).getPointerSection()[0].initAsAnyList(capnp::ElementSize::BYTE, batch);
         },
         "Malformed answer: a list of structs written as a list of numbers"},
        {"more than asked", 10, [](Results r) { r.initAccesses(11); },
         "Malformed answer: more memory accesses than asked"},
        {"operation 4", 10,
         [](Results r) { r.getAccesses()[3].setOperation(static_cast<gen::memhist::MemoryAccess::Operation>(4)); },
         "Unknown memory access operation"},
        {"virtual address tag 2", 10,
         [](Results r) { capnp::AnyStruct::Builder(r.getAccesses()[0].getVirtualAddress()).getDataSection()[0] = 2; },
         "Unknown value in enumeration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalServer local;
        std::vector<std::uint64_t> asked;
        auto query = local.serve<memhist::Query, memhist::impl::Query>(kj::heap<CannedQuery>(100, asked, c.reshape));
        EXPECT_THAT([&] { query.next_n(c.n); }, ::testing::ThrowsMessage<std::runtime_error>(c.failure));
    }
}

TEST(NextN, AnAccessWithoutVirtualAddressKeepsItsOtherFields) {
    LocalServer local;
    std::vector<std::uint64_t> asked;
    auto query = local.serve<memhist::Query, memhist::impl::Query>(
        kj::heap<CannedQuery>(100, asked, [](auto r) { r.getAccesses()[1].initVirtualAddress().setNone(); }));
    const auto accesses = query.next_n(2);
    ASSERT_EQ(accesses.size(), 2u);
    EXPECT_TRUE(accesses[0].virtual_address);
    EXPECT_FALSE(accesses[1].virtual_address);
    EXPECT_EQ(accesses[1].row_id, 1u);
    EXPECT_EQ(accesses[1].size, 8u);
    EXPECT_EQ(accesses[1].operation, MemoryAccess::Operation::read);
}

// However a call ends early, what the server answered reaches the next calls, in order and
// once: a failed batch (which moved nothing), a wait that ends while a batch is held (the
// server has moved its cursor), an answer that cannot be read (only that batch is given up).
// The next calls read in pieces that split a batch, or all at once.
TEST(NextN, ACallThatEndsEarlyLosesNothingTheServerAnswered) {
    using Turn = CannedQuery::Turn;
    using Results = gen::memhist::Query::NextNResults::Builder;
    // Three requests: two whole batches and 10.
    const std::uint64_t total = 2 * batch + 10;
    struct Case {
        const char* name;
        CannedQuery::Script script;
        CannedQuery::Reshape reshape;
        const char* failure;
        std::vector<std::uint64_t> expected;
    };
    std::vector<std::uint64_t> without_second_batch = rows_between(0, batch);
    const auto third = rows_between(2 * batch, total);
    without_second_batch.insert(without_second_batch.end(), third.begin(), third.end());
    const std::vector<Case> cases{
        {"the first batch fails", fail_at(0), nullptr, CannedQuery::refused, rows_between(0, total)},
        {"the second batch fails", fail_at(1), nullptr, CannedQuery::refused, rows_between(0, total)},
        {"the last batch fails", fail_at(2), nullptr, CannedQuery::refused, rows_between(0, total)},
        // With no event source left, the wait for the held batch throws.
        {"the wait ends while a batch is held",
         [](std::size_t request) { return request == 1 ? Turn::hold : Turn::answer; }, nullptr,
         "Nothing to wait for; this thread would hang forever.", rows_between(0, total)},
        {"the second answer cannot be read", nullptr,
         [answers = 0](Results r) mutable {
             if (answers++ == 1) r.getAccesses()[3].setOperation(static_cast<gen::memhist::MemoryAccess::Operation>(4));
         },
         "Unknown memory access operation", without_second_batch},
    };
    for (const Case& c : cases) {
        for (const std::uint64_t piece : {std::uint64_t{300000}, no_limit}) {
            SCOPED_TRACE(std::string(c.name) + ", then pieces of " + std::to_string(piece));
            LocalServer local;
            std::vector<std::uint64_t> asked;
            auto canned = kj::heap<CannedQuery>(total, asked, c.reshape, c.script);
            CannedQuery& server = *canned;
            auto query = local.serve<memhist::Query, memhist::impl::Query>(kj::mv(canned));
            EXPECT_THAT(failure_of([&] { query.next_n(total); }), ::testing::HasSubstr(c.failure));
            server.release();
            std::vector<std::uint64_t> read;
            for (;;) {
                const auto accesses = query.next_n(piece);
                ASSERT_LE(accesses.size(), piece);
                const auto ids = row_ids(accesses);
                read.insert(read.end(), ids.begin(), ids.end());
                if (accesses.size() < piece) break;
            }
            EXPECT_TRUE(read == c.expected) << "read " << read.size() << " rows, expected " << c.expected.size();
        }
    }
}

// A query of 30 accesses whose first next_n, for a batch and 20 more, failed at its first
// batch: it keeps the 20.
memhist::Query query_keeping_twenty(LocalServer& local, std::vector<std::uint64_t>& asked) {
    auto query =
        local.serve<memhist::Query, memhist::impl::Query>(kj::heap<CannedQuery>(30, asked, nullptr, fail_at(0)));
    EXPECT_THROW(query.next_n(batch + 20), kj::Exception);
    return query;
}

// A call that asks fewer than was kept gets the first of them; one access at a time comes
// from what was kept too, until it is used up.
TEST(NextN, KeptAccessesAreDeliveredFirstWhateverTheCount) {
    LocalServer local;
    std::vector<std::uint64_t> asked;
    auto query = query_keeping_twenty(local, asked);
    EXPECT_THAT(query.next_n(0), IsEmpty());
    EXPECT_EQ(row_ids(query.next_n(3)), rows_between(0, 3));
    EXPECT_EQ(query.next().value().row_id, 3u);
    EXPECT_EQ(row_ids(query.next_n(20)), rows_between(4, 24));
    EXPECT_EQ(row_ids(query.next_n(20)), rows_between(24, 30));
    EXPECT_EQ(asked, (std::vector<std::uint64_t>{batch, 20, 4, 20}));
}

// A query that keeps accesses when its connection closes refuses to run from then on.
TEST(NextN, AClosedConnectionDropsWhatAQueryKept) {
    LocalServer local;
    std::vector<std::uint64_t> asked;
    auto query = query_keeping_twenty(local, asked);
    EXPECT_EQ(row_ids(query.next_n(1)), rows_between(0, 1));
    local.close();
    EXPECT_THAT([&] { query.next_n(1); }, ::testing::ThrowsMessage<std::runtime_error>(LocalServer::closed_message));
}

}  // namespace
}  // namespace tormo::network
