// The trace client: transition data against the stand-in's recording, the accessor's
// failures, feature objects that outlive their connection, and answers that no
// well-behaved server sends.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <capnp/any.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <kj/exception.h>

#include "capnp/client/src/client.h"
#include "capnp/client/src/trace.h"
#include "capnp/client/src/trace_impl.h"
#include "tests/cpp/network/local_server.h"
#include "tests/cpp/network/standin_process.h"

namespace tormo::network {
namespace {

using extracted::SegmentRegister;
using test::LocalServer;
using test::StandinProcess;
using trace::TransitionData;
using ::testing::HasSubstr;

std::string hex(const std::vector<unsigned char>& bytes) {
    return test::to_hex(std::string(bytes.begin(), bytes.end()));
}

class TraceClient : public ::testing::Test {
protected:
    void SetUp() override { client.connect("127.0.0.1", server.port()); }

    StandinProcess server;
    CapnpClient client;
};

// An instruction, a fault with the instruction it interrupted, an interrupt without one.
TEST_F(TraceClient, TransitionDataAsTheRecordingHasIt) {
    const auto trace = client.trace();
    for (const std::uint64_t transition : {5, 999, 1999}) {
        SCOPED_TRACE(transition);
        // The expected values come over the control pipe and not through the RPC client, so an
        // error in the client cannot hide in both sides of the comparison.
        const auto expected = server.facts(R"("of": "transition", "id": )" + std::to_string(transition));

        const TransitionData data = trace.transition_data(transition);

        // The recording's addresses are linear: no segment register, and the offset holds the
        // whole address.
        EXPECT_EQ(data.pc.segment_register, SegmentRegister::none);
        EXPECT_EQ(data.pc.offset, expected.get<std::uint64_t>("pc"));
        // Modes are compared by number, as the facts do not know the client's enumeration.
        EXPECT_EQ(static_cast<std::uint32_t>(data.mode), expected.get<std::uint32_t>("mode"));
        EXPECT_EQ(data.is_instruction, expected.get<bool>("is_instruction"));
        EXPECT_EQ(hex(data.data), expected.get<std::string>("data"));
        EXPECT_EQ(data.instruction_description, expected.get<std::string>("instruction"));
        EXPECT_EQ(data.exception_description, expected.get<std::string>("exception"));
    }
}

// The operations of the trace wait directly: the RPC library's exception, untranslated.
TEST_F(TraceClient, FailuresOfItsRequestsAreTheRpcLibrarys) {
    const auto trace = client.trace();
    server.add_rule(
        R"("action": "fail", "message": "no data today", "method": "Transition.transitionData", "times": 1)");
    struct Case {
        std::uint64_t transition;
        const char* description;
    };
    // The prefix belongs to the RPC library. Its presence shows that the exception came through
    // unchanged; the accessor's failures further down carry the server's bare message.
    for (const Case& c : {Case{5, "remote exception: std::exception: no data today"},
                          Case{3000, "remote exception: std::exception: Invalid transition id 3000"}}) {
        SCOPED_TRACE(c.transition);
        try {
            trace.transition_data(c.transition);
            // FAIL returns from the test function, so a request that wrongly succeeds also ends
            // the remaining cases.
            FAIL() << "no failure";
        } catch (const kj::Exception& failure) {
            EXPECT_EQ(std::string(failure.getDescription().cStr()), c.description);
        }
    }
}

TEST(TraceAccessor, Failures) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::function<void(const CapnpClient&)> expect;
    };
    // Makes a check for one message. The pointer is captured by value and outlives the call
    // because it refers to a string literal.
    auto expect_message = [](const char* message) {
        return [message](const CapnpClient& client) {
            try {
                client.trace();
                FAIL() << "no failure";
            } catch (const ConnectionError&) {
                // Handled apart from std::runtime_error, so that a lost connection is reported as
                // such and not as a wrong message.
                FAIL() << "connection lost";
            } catch (const std::runtime_error& failure) {
                EXPECT_STREQ(failure.what(), message);
            }
        };
    };
    const std::vector<Case> cases{
        {"null trace", {"--null", "trace"}, expect_message("Could not get trace object. Is the server recent enough?")},
        // Through the wait routine: the server's own message, and the connection's loss.
        {"failing server", {"--fail", "TormoServer.trace=trace is busy"}, expect_message("trace is busy")},
        {"dropped connection",
         {"--drop", "TormoServer.trace"},
         [](const CapnpClient& client) { EXPECT_THROW(client.trace(), ConnectionError); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new process for each case, since the failure is set by command-line options.
        StandinProcess server(c.options);
        CapnpClient client;
        client.connect("127.0.0.1", server.port());
        c.expect(client);
    }

    // No server is involved: the accessor must refuse before it sends anything.
    CapnpClient not_connected;
    EXPECT_THAT([&] { not_connected.trace(); },
                ::testing::ThrowsMessage<std::runtime_error>("Attempt to get trace service on disconnected client"));
}

// A feature object kept past its connection must not reach the wait scope that went with it.
TEST(FeatureObjects, RefuseToRunOnceTheirConnectionIsClosed) {
    // Two servers, so that "connect elsewhere" leaves the client with a working connection while
    // the trace object still belongs to the closed one.
    StandinProcess first;
    StandinProcess second;
    // Three ways to end a connection: explicitly, by opening another one, and by assigning a new
    // client over the old. The second shows that a feature object is tied to its connection and
    // not to the client it came from.
    const std::vector<std::pair<const char*, std::function<void(CapnpClient&)>>> closings{
        {"disconnect", [](CapnpClient& client) { client.disconnect(); }},
        {"connect elsewhere", [&](CapnpClient& client) { client.connect("127.0.0.1", second.port()); }},
        {"moved over", [](CapnpClient& client) { client = CapnpClient(); }},
    };
    for (const auto& [name, close] : closings) {
        SCOPED_TRACE(name);
        // Made anew for each way of closing, because the previous one left its client disconnected
        // or connected to the other server.
        CapnpClient client;
        client.connect("127.0.0.1", first.port());
        auto trace = client.trace();
        // Proves that the object works first, so the failure below can come only from the closing.
        EXPECT_TRUE(trace.transition_data(5).is_instruction);

        // This is the function from the table, not the system call of that name.
        close(client);

        // The object outlives the connection but must fail with the accessor's own message for a
        // client without one. A request sent here would need the event loop that is gone.
        EXPECT_THAT([&] { trace.transition_data(5); }, ::testing::ThrowsMessage<std::runtime_error>(
                                                           "Attempt to get trace service on disconnected client"));
        // Destroying it afterwards is sound too (the sanitizer build watches).
    }
}

// A trace served from this process that answers every transition with `fill`.
class CannedTrace final : public gen::Trace::Server {
public:
    using Fill = std::function<void(gen::trace::TransitionData::Builder)>;

    explicit CannedTrace(Fill fill) : fill_(std::move(fill)) {}

protected:
    // The transition's number is not looked at: each call hands out a new object with its own copy
    // of the fill.
    kj::Promise<void> transition(TransitionContext context) override {
        context.getResults().setTransition(kj::heap<CannedTransition>(fill_));
        return kj::READY_NOW;
    }

private:
    class CannedTransition final : public gen::trace::Transition::Server {
    public:
        explicit CannedTransition(Fill fill) : fill_(std::move(fill)) {}

    protected:
        kj::Promise<void> transitionData(TransitionDataContext context) override {
            // Without a fill the result is not even initialised, so its pointer stays null and the
            // client reads the schema's defaults. That differs from a result that is present but
            // empty.
            if (fill_) fill_(context.getResults().initResult());
            return kj::READY_NOW;
        }

    private:
        Fill fill_;
    };

    Fill fill_;
};

TEST(TraceAnswers, ThatNoWellBehavedServerSends) {
    using Builder = gen::trace::TransitionData::Builder;
    struct Case {
        const char* name;
        CannedTrace::Fill fill;
        const char* failure;  // nullptr: converted, checked below
    };
    // The first two cases must be refused while converting; the other two must be converted with
    // whatever the answer does say.
    const std::vector<Case> cases{
        {"mode 8", [](Builder b) { b.setMode(static_cast<gen::trace::Mode>(8)); }, "Unsupported mode"},
        {"pc in rax", [](Builder b) { b.initPc().initLogical().getSegment().setRegister(gen::trace::Register::RAX); },
         "Unexpected segment register"},
        // A union tag past `interrupt`: only pc and mode are said.
        {"union tag 2",
         [](Builder b) {
             // The address is set first because the next line moves the builder away. The tag is
             // then written into the raw data section, since the setters know only the members of
             // the schema.
             b.initPc().setLinear(0x1234);
             capnp::AnyStruct::Builder(kj::mv(b)).getDataSection()[2] = 2;
         },
         nullptr},
        // No result at all reads as an instruction with nothing in it.
        {"no result", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalServer local;
        const auto trace = local.serve<trace::Trace, trace::impl::Trace>(kj::heap<CannedTrace>(c.fill));
        // The failure belongs to the conversion of the answer, so it appears at transition_data
        // and not when the trace is made.
        if (c.failure != nullptr) {
            EXPECT_THAT([&] { trace.transition_data(1); }, ::testing::ThrowsMessage<std::runtime_error>(c.failure));
            continue;
        }
        const TransitionData data = trace.transition_data(1);
        // Two cases get here. The unknown tag has a fill and must not pass for an instruction; the
        // absent result has none and does, as the union's default member.
        EXPECT_EQ(data.is_instruction, c.fill == nullptr);
        // 0x1234 shows that the address survives the unknown tag; an absent result gives address
        // 0.
        EXPECT_EQ(data.pc.offset, c.fill ? 0x1234u : 0u);
        EXPECT_TRUE(data.data.empty());
        EXPECT_TRUE(data.instruction_description.empty());
        EXPECT_TRUE(data.exception_description.empty());
    }
}

// The upper end of the range is the neighbour of the "mode 8" case above: 7 is still accepted and
// 8 is refused. A mode added to the conversion needs both tests changed.
TEST(TraceAnswers, EveryKnownModeArrivesWithItsNumber) {
    for (std::uint16_t mode = 0; mode <= 7; ++mode) {
        LocalServer local;
        // The mode is captured by value, so the server object does not depend on the loop
        // variable.
        const auto trace = local.serve<trace::Trace, trace::impl::Trace>(
            kj::heap<CannedTrace>([mode](auto b) { b.setMode(static_cast<gen::trace::Mode>(mode)); }));
        // Any transition number would do, as the canned trace ignores it.
        EXPECT_EQ(static_cast<std::uint16_t>(trace.transition_data(0).mode), mode);
    }
}

}  // namespace
}  // namespace tormo::network
