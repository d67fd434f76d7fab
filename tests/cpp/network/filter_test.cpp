// Filters against the stand-in: processes and rings owning runs of contexts, walked forwards
// and backwards, adjacent ranges, the range ending at the largest context, the refusals, the
// accessor; and the conversions of answers no well-behaved server sends.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <capnp/any.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <kj/exception.h>

#include "capnp/client/src/client.h"
#include "capnp/client/src/filter_impl.h"
#include "tests/cpp/network/local_server.h"
#include "tests/cpp/network/standin_feature.h"

namespace tormo::network {
namespace {

using filter::FilteredProcess;
using filter::FilterQuery;
using filter::FilterRange;
using filter::ProcessFilterPolicy;
using filter::RingFilterPolicy;
using test::LocalServer;
using test::StandinProcess;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

// Range ends are exclusive, so a range that ends here doesn't contain this context.
constexpr std::uint64_t last_context = std::numeric_limits<std::uint64_t>::max();
// Bounds a walk over a server that would not end it.
constexpr std::size_t most_ranges = 20;

// next_range() gives only ranges that begin after the context it is passed, so a range that begins
// at 0 has to be asked for with range(0). When 0 is filtered out, next_range(0) finds the first
// one.
std::vector<FilterRange> walk_forwards(FilterQuery& query) {
    std::vector<FilterRange> ranges;
    auto first = query.range(0);
    if (!first) first = query.next_range(0);
    // Continues from the last context inside the range, not from its end. After {0, 900} it asks
    // from 899 and finds the adjacent {900, 1000}; asking from 900 would skip that range, because
    // it doesn't begin after 900.
    for (auto range = first; range && ranges.size() < most_ranges; range = query.next_range(range->end - 1)) {
        ranges.push_back(*range);
    }
    return ranges;
}

// previous_range() accepts a range that ends exactly at the context given, so the walk passes each
// begin unchanged. From 3000 it gets {2900, 3000}, then asks from 2900. At 0 nothing lies before
// and the walk ends.
std::vector<FilterRange> walk_backwards(FilterQuery& query) {
    std::vector<FilterRange> ranges;
    for (auto range = query.previous_range(last_context); range && ranges.size() < most_ranges;
         range = query.previous_range(range->begin)) {
        // Inserted in front so that the result is in ascending order and can be compared with the
        // same list as the forward walk.
        ranges.insert(ranges.begin(), *range);
    }
    return ranges;
}

class Filters : public test::StandinFeature<filter::FilterView, &CapnpClient::default_filter_view> {
protected:
    // Returns a reference to the fixture's one view, so a filter set through it is still in force
    // at the next call within the same test.
    filter::FilterView& view() { return *feature; }
};

TEST_F(Filters, TheUnfilteredViewListsEveryProcess) {
    const auto processes = view().process_policies();
    // Asserted because the entries are indexed below.
    ASSERT_EQ(processes.size(), 2u);
    // The id is the filter's own number for the process and differs from its pid, which is 42
    // here.
    EXPECT_EQ(processes[0].id, 1u);
    EXPECT_EQ(processes[0].process.name, "demo");
    EXPECT_EQ(processes[0].process.pid, 42u);
    EXPECT_EQ(processes[0].process.ppid, 1u);
    EXPECT_EQ(processes[0].process.asid, 0x1000u);
    EXPECT_EQ(processes[1].process.name, "worker");
    EXPECT_EQ(processes[1].policy, ProcessFilterPolicy::Shown);
    EXPECT_EQ(view().ring_policy(), RingFilterPolicy::AllRings);
}

// Each process owns turns of 1000 contexts, the last 100 in ring 0; the state after the
// last transition is the worker's kernel up to the largest context. Ranges are cut at each
// change of process or ring, so they can be adjacent.
TEST_F(Filters, RangesOfEachFilterBothWays) {
    // `ranges` is in ascending order and serves for both walks. Processes are hidden by name, so
    // the table doesn't depend on their ids.
    struct Case {
        const char* name;
        std::set<std::string> hidden;
        RingFilterPolicy ring;
        std::vector<FilterRange> ranges;
    };
    // demo owns [0, 1000) and [2000, 3000), worker owns [1000, 2000) and everything from 3000 on.
    // Ring 3 of demo is thus {0, 900} and {2000, 2900}, while ring 0 of worker is {1900, 2000} and
    // the open end. With both hidden, the first question of each walk already finds nothing.
    const std::vector<Case> cases{
        {"everything, adjacent",
         {},
         RingFilterPolicy::AllRings,
         {{0, 900}, {900, 1000}, {1000, 1900}, {1900, 2000}, {2000, 2900}, {2900, 3000}, {3000, last_context}}},
        {"demo in ring 3", {"worker"}, RingFilterPolicy::R3Only, {{0, 900}, {2000, 2900}}},
        {"worker in ring 0", {"demo"}, RingFilterPolicy::R0Only, {{1900, 2000}, {3000, last_context}}},
        {"nothing", {"demo", "worker"}, RingFilterPolicy::AllRings, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto filtered = *client.default_filter_view();
        auto processes = filtered.process_policies();
        // Every process gets a policy and the ring is set as well, so a case doesn't depend on
        // what the one before it left.
        for (auto& process : processes) {
            process.policy =
                c.hidden.count(process.process.name) ? ProcessFilterPolicy::Hidden : ProcessFilterPolicy::Shown;
        }
        // Each filter call returns a view to go on from, so the query is subject to both filters.
        auto query = filtered.filter_by_process(processes).filter_by_ring(c.ring).query();

        EXPECT_EQ(walk_forwards(query), c.ranges);
        EXPECT_EQ(walk_backwards(query), c.ranges);
        EXPECT_EQ(query.ring_policy(), c.ring);
        // The query reports the policies it was made with, whether or not any range passes them.
        for (const auto& process : query.process_policies()) {
            EXPECT_EQ(process.policy == ProcessFilterPolicy::Hidden, c.hidden.count(process.process.name) == 1);
        }
    }
}

// The last range begins at 3000 and its end is the largest value a context can have. That value
// itself is in no range, yet previous_range() from it must still find this one, and no step may
// wrap round to 0.
TEST_F(Filters, TheRangeEndingAtTheLargestContext) {
    auto query = view().query();
    const FilterRange last{3000, last_context};
    // The largest context that the range contains.
    EXPECT_EQ(query.range(last_context - 1), last);
    EXPECT_EQ(query.range(3000), last);
    EXPECT_EQ(query.range(last_context), std::nullopt);
    EXPECT_EQ(query.next_range(last_context), std::nullopt);
    // A range that begins at the context asked from is not a next one.
    EXPECT_EQ(query.next_range(3000), std::nullopt);
    EXPECT_EQ(query.previous_range(last_context), last);
    EXPECT_EQ(query.previous_range(3000), (FilterRange{2900, 3000}));
    EXPECT_EQ(query.previous_range(0), std::nullopt);
}

TEST_F(Filters, RefusalsLeaveTheViewAsItWas) {
    // The entries keep the server's order: index 0 is demo, index 1 is worker.
    auto hidden_demo = view().process_policies();
    hidden_demo[0].policy = ProcessFilterPolicy::Hidden;
    view().filter_by_process(hidden_demo);
    // Leaves the log empty, so the check after the refusal shows that the client threw before
    // sending anything.
    server.clear_requests();

    EXPECT_THAT([&] { view().filter_by_ring(static_cast<RingFilterPolicy>(3)); },
                ThrowsMessage<std::runtime_error>("Unknown ring filter policy"));
    EXPECT_TRUE(server.requests().empty());
    // The process filter survives the refused ring: 10 lies in demo's hidden turn and gives
    // nothing, 1010 lies in worker's and gives its ring 3 part.
    auto query = view().query();
    EXPECT_EQ(query.range(10), std::nullopt);
    EXPECT_EQ(query.range(1010), (FilterRange{1000, 1900}));

    // A policy other than Hidden is sent as shown; an empty list changes nothing.
    auto odd = view().process_policies();
    // Had 7 been taken as hidden, context 10 would still give nothing; as shown, it gives demo's
    // {0, 900}.
    odd[0].policy = static_cast<ProcessFilterPolicy>(7);
    EXPECT_EQ(view().filter_by_process(odd).query().range(10), (FilterRange{0, 900}));
    // Both processes are now hidden. If the empty list that follows meant "show all", range(10)
    // would find {0, 900} again.
    hidden_demo[1].policy = ProcessFilterPolicy::Hidden;
    view().filter_by_process(hidden_demo).filter_by_process({});
    EXPECT_EQ(view().query().range(10), std::nullopt);
}

// Three outcomes a caller can tell apart: a server without filters gives an empty optional, a
// failing one raises kj::Exception, and a closed connection raises std::runtime_error.
TEST(FilterAccessor, AbsentFailingAndNotConnected) {
    {
        StandinProcess server({"--null", "filters"});
        // The temporary client lives until the end of the full expression, so it is still
        // connected while the optional is checked.
        EXPECT_FALSE(test::connected_to(server).default_filter_view().has_value());
    }
    {
        StandinProcess server({"--fail", "Filters.all=no views"});
        EXPECT_THROW(test::connected_to(server).default_filter_view(), kj::Exception);
    }
    StandinProcess server;
    auto client = test::connected_to(server);
    // Taken while connected. After the disconnect this view and the client's accessor must refuse
    // alike.
    auto view = *client.default_filter_view();
    client.disconnect();
    for (const auto& call :
         std::vector<std::function<void()>>{[&] { view.query(); }, [&] { client.default_filter_view(); }}) {
        EXPECT_THAT(call, ThrowsMessage<std::runtime_error>("Attempt to get filters service on disconnected client"));
    }
}

// A query and view of this process answering with `fill_range` and `fill_policies`.
class CannedQuery final : public gen::filter::Query::Server {
public:
    using FillRange = std::function<void(RangeResults::Builder)>;
    using FillPolicies = std::function<void(ProcessPoliciesResults::Builder)>;
    // The ring is a plain number so that a test can send values which the enum doesn't name.
    CannedQuery(FillRange fill_range, FillPolicies fill_policies, std::uint16_t ring)
        : fill_range_(std::move(fill_range)), fill_policies_(std::move(fill_policies)), ring_(ring) {}

protected:
    // Answers alike for every context. Without a fill the results stay untouched and the client
    // sees an absent range.
    kj::Promise<void> range(RangeContext context) override {
        if (fill_range_) fill_range_(context.getResults());
        return kj::READY_NOW;
    }
    kj::Promise<void> processPolicies(ProcessPoliciesContext context) override {
        if (fill_policies_) fill_policies_(context.getResults());
        return kj::READY_NOW;
    }
    kj::Promise<void> ringPolicy(RingPolicyContext context) override {
        // Enums travel as 16-bit numbers, so the cast puts even an unknown value on the wire.
        context.getResults().setRingPolicy(static_cast<gen::filter::RingFilterPolicy>(ring_));
        return kj::READY_NOW;
    }

private:
    FillRange fill_range_;
    FillPolicies fill_policies_;
    std::uint16_t ring_;
};

// The defaults leave the policies absent and send ring 0, so a test names only the answer it is
// about. Callers declare `local` first, so it outlives the query.
FilterQuery canned(LocalServer& local, CannedQuery::FillRange fill_range,
                   CannedQuery::FillPolicies fill_policies = nullptr, std::uint16_t ring = 0) {
    return local.serve<FilterQuery, filter::impl::FilterQuery>(
        kj::heap<CannedQuery>(std::move(fill_range), std::move(fill_policies), ring));
}

TEST(FilterAnswers, RangesReadAsTheirTagSays) {
    using Results = gen::filter::Query::RangeResults::Builder;
    struct Case {
        const char* name;
        CannedQuery::FillRange fill;
        std::optional<FilterRange> range;
    };
    // The last two cases write the tag's byte themselves. With 1 the tag says `some` but no struct
    // was allocated, and this must not be read as the range {0, 0}. With 2 the tag is one the
    // schema doesn't know. Both read as no range.
    const std::vector<Case> cases{
        {"absent", nullptr, std::nullopt},
        {"none", [](Results r) { r.initRange().setNone(); }, std::nullopt},
        {"some",
         [](Results r) {
             // initSome() sets the tag and allocates the struct in one step.
             auto some = r.initRange().initSome();
             some.setBegin(5);
             some.setEnd(9);
         },
         FilterRange{5, 9}},
        {"some without its struct", [](Results r) { capnp::AnyStruct::Builder(r.initRange()).getDataSection()[0] = 1; },
         std::nullopt},
        {"tag 2", [](Results r) { capnp::AnyStruct::Builder(r.initRange()).getDataSection()[0] = 2; }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalServer local;
        EXPECT_EQ(canned(local, c.fill).range(1), c.range);
    }
}

TEST(FilterAnswers, PoliciesOfAnyValue) {
    LocalServer local;
    auto query = canned(
        local, nullptr,
        [](gen::filter::Query::ProcessPoliciesResults::Builder r) {
            // Each entry sets one field and leaves the rest at their defaults: the first has an
            // unknown policy, the second only an id.
            auto entries = r.initProcessPolicies().initEntries(2);
            entries[0].setPolicy(static_cast<gen::filter::ProcessFilterPolicy>(7));
            entries[1].setId(4);  // no process
        },
        3);
    const auto processes = query.process_policies();
    ASSERT_EQ(processes.size(), 2u);
    // An unknown policy received is read as Hidden, while an unknown one given by the caller is
    // sent as shown.
    EXPECT_EQ(processes[0].policy, ProcessFilterPolicy::Hidden);
    EXPECT_EQ(processes[1].policy, ProcessFilterPolicy::Shown);
    EXPECT_EQ(processes[1].process.name, "");
    EXPECT_EQ(processes[1].process.asid, 0u);
    // Unlike a process policy, an unknown ring has no fallback: it throws, and only when the ring
    // is asked for.
    EXPECT_THAT([&] { query.ring_policy(); },
                ThrowsMessage<std::runtime_error>("Unknown capnproto ring filter policy"));
    // Each known value must come back with the same number in the client's own enum. One
    // LocalServer serves all of these queries.
    for (std::uint16_t ring = 0; ring <= 2; ++ring) {
        EXPECT_EQ(static_cast<std::uint16_t>(canned(local, nullptr, nullptr, ring).ring_policy()), ring);
    }
}

// Elements that carry nothing cost the sender nothing however many it claims: the client
// refuses the list instead of making room for them all.
TEST(FilterAnswers, AListOfElementsCarryingNothingIsRefused) {
    LocalServer local;
    // Replaces the entries with a list of 1 << 28 = 268,435,456 elements of zero bits each, so the
    // message stays tiny while its claimed length is huge.
    auto query = canned(local, nullptr, [](gen::filter::Query::ProcessPoliciesResults::Builder r) {
        capnp::AnyStruct::Builder(r.initProcessPolicies())
            .getPointerSection()[0]
            .initAsAnyList(capnp::ElementSize::VOID, 1u << 28);
    });
    // The error comes as an ordinary exception from the call that reads the list.
    EXPECT_THAT([&] { query.process_policies(); },
                ThrowsMessage<std::runtime_error>("Malformed answer: a list whose elements carry no data"));
}

}  // namespace
}  // namespace tormo::network
