// The debuggers against the stand-in: the trace debugger's steps along the recording's
// frames, breakpoints on both, the live debugger's run control and its refusal to change
// breakpoints while the machine runs, the accessors, and answers no well-behaved server sends.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <capnp/any.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "capnp/client/src/client.h"
#include "capnp/client/src/debugger_impl.h"
#include "tests/cpp/network/local_server.h"
#include "tests/cpp/network/standin_feature.h"

namespace tormo::network {
namespace {

using debugger::TraceDebugger;
using debugger::VmiDebugger;
using test::LocalServer;
using test::StandinProcess;
using test::connected_to;
using ::testing::ThrowsMessage;
using Status = gen::VmiDebugger::Status;

// Matches on the method name alone and counts everything the log still holds, so a test that wants
// only its own calls clears the log first. The comparison adds 0 or 1 for each request.
std::size_t count_requests(StandinProcess& server, const std::string& method) {
    std::size_t count = 0;
    for (const auto& request : server.requests()) count += request.method == method;
    return count;
}

// Copies ids and addresses out of the answer into plain pairs, which stay valid once the response
// is gone. The server's order is kept, so ElementsAre checks the order too.
std::vector<std::pair<std::uint64_t, std::uint64_t>> listed(
    const capnp::Response<gen::DebuggerBase::BreakpointsResults>& answer) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> breakpoints;
    for (const auto breakpoint : answer.getBreakpoints())
        breakpoints.emplace_back(breakpoint.getId(), breakpoint.getPc());
    return breakpoints;
}

// The recording's frames at the start: a root [0, 500), children [10, 40), [60, 90)...,
// each with a grandchild [20, 30), [70, 80)...; the last root [2500, 3000) ends with the trace.
TEST(TraceDebuggerSteps, FollowTheRecordingsFrames) {
    using Step = std::optional<std::uint64_t> (TraceDebugger::*)(std::uint64_t);
    // The step is a pointer to member, so one table drives all four kinds of step. An empty
    // `reached` means that the step would leave the trace.
    struct Case {
        const char* name;
        Step step;
        std::uint64_t from;
        std::optional<std::uint64_t> reached;
    };
    // A forward step out lands on the frame's end, since ends are exclusive: 25 lies in [20, 30)
    // and reaches 30. Backwards it lands just before the frame's begin: 20 - 1 = 19. Stepping over
    // from 9 would enter the child at 10, so it goes on to 40, and back over from 40 skips the
    // same child to 9. From 12 no frame starts at 13, so the step moves by one.
    const std::vector<Case> cases{
        {"out of a grandchild", &TraceDebugger::step_out, 25, 30},
        {"out of a child", &TraceDebugger::step_out, 15, 40},
        {"out of a root", &TraceDebugger::step_out, 5, 500},
        {"out past the trace's end", &TraceDebugger::step_out, 2995, std::nullopt},
        {"over a call", &TraceDebugger::step_over, 9, 40},
        {"over an instruction", &TraceDebugger::step_over, 12, 13},
        {"over from outside the trace", &TraceDebugger::step_over, 3000, std::nullopt},
        {"back out of a grandchild", &TraceDebugger::reverse_step_out, 25, 19},
        {"back out of the first root", &TraceDebugger::reverse_step_out, 5, std::nullopt},
        {"back over a return", &TraceDebugger::reverse_step_over, 40, 9},
        {"back over an instruction", &TraceDebugger::reverse_step_over, 13, 12},
        {"back over the first transition", &TraceDebugger::reverse_step_over, 0, std::nullopt},
    };
    StandinProcess server;
    auto client = connected_to(server);
    auto debugger = client.trace_debugger();
    // Asserted, not expected: the loop dereferences the optional.
    ASSERT_TRUE(debugger.has_value());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The inner parentheses are needed because a call binds tighter than `.*`.
        EXPECT_EQ(((*debugger).*c.step)(c.from), c.reached);
    }
}

TEST(TraceDebuggerBreakpoints, AreAddedListedAndRemoved) {
    StandinProcess server;
    auto client = connected_to(server);
    auto debugger = client.trace_debugger();
    ASSERT_TRUE(debugger.has_value());

    // The ids 1 and 2 hold because this server is new: it numbers breakpoints from 1 in the order
    // they are added.
    EXPECT_EQ(debugger->add_breakpoint(0x401000).getBreakpoint(), 1u);
    EXPECT_EQ(debugger->add_breakpoint(0x401080).getBreakpoint(), 2u);
    EXPECT_THAT(listed(debugger->breakpoints()),
                ::testing::ElementsAre(std::pair<std::uint64_t, std::uint64_t>{1, 0x401000},
                                       std::pair<std::uint64_t, std::uint64_t>{2, 0x401080}));
    EXPECT_TRUE(debugger->remove_breakpoint(1).getDeleted());
    // Removing an id that is already gone is an answer of false, not an exception. The remaining
    // breakpoint keeps its id 2 and is not renumbered, as the listing below checks.
    EXPECT_FALSE(debugger->remove_breakpoint(1).getDeleted());
    EXPECT_THAT(listed(debugger->breakpoints()),
                ::testing::ElementsAre(std::pair<std::uint64_t, std::uint64_t>{2, 0x401080}));
}

// Gives each test its own server and connection, so a status or breakpoint left by one test can't
// reach the next. Members are destroyed in reverse order: the debugger goes first, then the
// client, and the server last.
class LiveDebugger : public ::testing::Test {
protected:
    void SetUp() override {
        client = connected_to(server);
        // Relies on the server kind chosen below, which makes the accessor return a live debugger.
        debugger.emplace(*client.vmi_debugger());
    }

    // Calls the debugger anew each time, so a test sees the effect of the run control call just
    // before it.
    Status status() { return debugger->status().getStatus(); }

    StandinProcess server{{"--server-kind", "vmi"}};
    CapnpClient client;
    // Optional because the debugger can be had only from a connected client, which exists from
    // SetUp on.
    std::optional<VmiDebugger> debugger;
};

TEST_F(LiveDebugger, RunControlSetsTheStatus) {
    EXPECT_EQ(status(), Status::PAUSING);
    debugger->resume();
    EXPECT_EQ(status(), Status::RUNNING);
    // Paused with no breakpoint set: stopped at none.
    EXPECT_TRUE(debugger->pause().getResult().isNone());
    EXPECT_EQ(status(), Status::PAUSING);
    debugger->stepi();
    // A single step ends in BREAKING, whereas the pause above ended in PAUSING. Both count as
    // stopped, which is why the breakpoint below can be added at this point.
    EXPECT_EQ(status(), Status::BREAKING);

    // The same resume and pause as above, now with a breakpoint set: the pause names its id and
    // the status becomes BREAKING instead of PAUSING.
    const auto id = debugger->add_breakpoint(0x401040).getBreakpoint();
    debugger->resume();
    const auto paused = debugger->pause();
    // Asserted because getSome() may be read only when the union holds `some`.
    ASSERT_TRUE(paused.getResult().isSome());
    EXPECT_EQ(paused.getResult().getSome(), id);
    EXPECT_EQ(status(), Status::BREAKING);
}

// The change is refused after the status answer, and never sent; any stopped status lets it through.
TEST_F(LiveDebugger, BreakpointChangesWaitForAStoppedMachine) {
    // Added while the machine is still stopped, so the removal below names a breakpoint that
    // exists and can be refused only for the running status.
    const auto id = debugger->add_breakpoint(0x401000).getBreakpoint();
    debugger->resume();
    // Without this the addBreakpoint just sent would be counted below, giving 1 instead of 0.
    server.clear_requests();

    EXPECT_THAT([&] { debugger->add_breakpoint(0x401010); },
                ThrowsMessage<std::runtime_error>("Impossible to add breakpoint while VM is running"));
    EXPECT_THAT([&] { debugger->remove_breakpoint(id); },
                ThrowsMessage<std::runtime_error>("Impossible to remove breakpoint while VM is running"));
    // One status request for each of the two refused changes: the client asks afresh every time
    // and keeps no earlier answer.
    EXPECT_EQ(count_requests(server, "status"), 2u);
    EXPECT_EQ(count_requests(server, "addBreakpoint") + count_requests(server, "delBreakpoint"), 0u);
    // Listing asks nothing first.
    EXPECT_EQ(listed(debugger->breakpoints()).size(), 1u);

    // The command sets the status on the server directly, as a bare number, so no run control call
    // is needed to reach each value. Every round removes what it added, leaving the first
    // breakpoint as the only one.
    for (const int stopped : {1, 2, 3, 7}) {
        SCOPED_TRACE(stopped);
        server.command(R"({"cmd": "vm-status", "status": )" + std::to_string(stopped) + "}");
        const auto added = debugger->add_breakpoint(0x401020).getBreakpoint();
        EXPECT_TRUE(debugger->remove_breakpoint(added).getDeleted());
    }
}

TEST(DebuggerAccessors, GiveTheKindTheConnectionWasGiven) {
    // The two flags are what has_value() must give for each accessor. The last case has neither,
    // so a missing debugger shows as an empty optional, not as an exception.
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool trace;
        bool vmi;
    };
    for (const Case& c :
         {Case{"trace server", {}, true, false}, Case{"live server", {"--server-kind", "vmi"}, false, true},
          Case{"no debugger", {"--null", "debugger"}, false, false}}) {
        SCOPED_TRACE(c.name);
        StandinProcess server(c.options);
        auto client = connected_to(server);
        // Opening the connection makes requests of its own. Once they are cleared, anything in the
        // log at the end was sent by the accessors.
        server.clear_requests();
        // Read from the answer kept since the connection opened, as often as asked: more
        // often than its traversal budget would let the answer itself be read again.
        for (int asked = 0; asked < 2000; ++asked) {
            // ASSERT ends the test at the first wrong answer; EXPECT could report up to 4000
            // failures.
            ASSERT_EQ(client.trace_debugger().has_value(), c.trace);
            ASSERT_EQ(client.vmi_debugger().has_value(), c.vmi);
        }
        EXPECT_TRUE(server.requests().empty());
    }

    // A client that was never connected throws, which keeps this case apart from a connected
    // server without a debugger. Each call is wrapped in a function because ThrowsMessage has to
    // run it itself.
    CapnpClient not_connected;
    for (const auto& accessor : std::vector<std::function<void()>>{[&] { not_connected.trace_debugger(); },
                                                                   [&] { not_connected.vmi_debugger(); }}) {
        EXPECT_THAT(accessor,
                    ThrowsMessage<std::runtime_error>("Attempt to get debugger service on disconnected client"));
    }
}

// The debugger object outlives its connection here. On an open connection step_out(5) reaches 500,
// so the exception can come only from the disconnect, and it carries the same message as the
// accessor's.
TEST(DebuggerAccessors, ObjectsRefuseToRunOnceTheConnectionIsClosed) {
    StandinProcess server;
    auto client = connected_to(server);
    auto debugger = client.trace_debugger();
    client.disconnect();
    EXPECT_THAT([&] { debugger->step_out(5); },
                ThrowsMessage<std::runtime_error>("Attempt to get debugger service on disconnected client"));
}

// A trace debugger of this process whose steps answer with `fill` (nothing set when empty).
class CannedTraceDebugger final : public gen::TraceDebugger::Server {
public:
    using Fill = std::function<void(gen::TraceDebugger::StepResult::Builder)>;
    explicit CannedTraceDebugger(Fill fill) : fill_(std::move(fill)) {}

protected:
    // Ignores the transition asked for. Calling initResult() would already allocate the struct, so
    // it is skipped when there is no fill: the result pointer then stays null, as the absent case
    // needs. Methods not overridden fail as unimplemented.
    kj::Promise<void> stepOut(StepOutContext context) override {
        if (fill_) fill_(context.getResults().initResult());
        return kj::READY_NOW;
    }

private:
    Fill fill_;
};

TEST(TraceDebuggerAnswers, ThatNoWellBehavedServerSends) {
    using Builder = gen::TraceDebugger::StepResult::Builder;
    struct Case {
        const char* name;
        CannedTraceDebugger::Fill fill;
        std::optional<std::uint64_t> reached;
    };
    // `reached` of 0 is an optional that holds zero and differs from nullopt. The last case writes
    // the tag's byte directly, since the generated setters can only choose members that the schema
    // knows; an unknown tag must read as out of the trace, not as a number.
    const std::vector<Case> cases{
        // An absent result reads as `ok` 0: a step to transition 0, not out of the trace.
        {"no result", nullptr, 0},
        {"ok 0", [](Builder b) { b.setOk(0); }, 0},
        {"not in trace", [](Builder b) { b.setNotInTrace(); }, std::nullopt},
        {"tag 2", [](Builder b) { capnp::AnyStruct::Builder(kj::mv(b)).getDataSection()[8] = 2; }, std::nullopt},
    };
    // Each case serves its own object. The fill is copied into it, so the table stays unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalServer local;
        auto debugger =
            local.serve<TraceDebugger, debugger::impl::TraceDebugger>(kj::heap<CannedTraceDebugger>(c.fill));
        EXPECT_EQ(debugger.step_out(7), c.reached);
    }
}

// A live debugger whose status answer says nothing: it reads as running.
class SilentVmiDebugger final : public gen::VmiDebugger::Server {
protected:
    // Completes without touching the results, so the client reads the field's default value.
    kj::Promise<void> status(StatusContext) override { return kj::READY_NOW; }
    kj::Promise<void> addBreakpoint(AddBreakpointContext) override {
        // Fails the test as soon as the request arrives, whatever the client then makes of the
        // empty answer.
        ADD_FAILURE() << "breakpoint sent to a running machine";
        return kj::READY_NOW;
    }
};

// Taking an unset status as running is the cautious reading: the change is refused locally and
// addBreakpoint never leaves the client.
TEST(VmiDebuggerAnswers, AStatusWithoutTheFieldCountsAsRunning) {
    LocalServer local;
    auto debugger = local.serve<VmiDebugger, debugger::impl::VmiDebugger>(kj::heap<SilentVmiDebugger>());
    EXPECT_THAT([&] { debugger.add_breakpoint(1); },
                ThrowsMessage<std::runtime_error>("Impossible to add breakpoint while VM is running"));
}

}  // namespace
}  // namespace tormo::network
