// What the generated classes put on and read from the wire where the protocol has a trap:
// explicit defaults, the polarity of the optional unions, dispatch by interface id, and the
// call hints of the request builders.

// The generated headers come first: some system headers (<sys/reg.h>, <termios.h>) define
// macros named like generated register enumerants (RAX, CS, CR0) and would break them.
#include "bookmark.capnp.h"
#include "debugger.capnp.h"
#include "filter.capnp.h"
#include "ossi.capnp.h"
#include "session.capnp.h"
#include "stack_events.capnp.h"
#include "stack_events/types.capnp.h"
#include "tormo.capnp.h"
#include "trace.capnp.h"
#include "trace/types.capnp.h"

#include <capnp/any.h>
#include <capnp/capability.h>
#include <capnp/message.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <kj/async.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tormo::schema_test {
namespace {

namespace gen = tormo::network::gen;
using testing::HasSubstr;

// The id that calls to methods declared in DebuggerBase carry, even when they are made through a
// TraceDebugger client.
constexpr std::uint64_t debugger_base_id = 0xc16b03702f537223;

// Puts together one 64-bit word of the struct's data section, low byte first, whatever the byte
// order of the host. It bypasses the accessors, so a default from the schema is not applied and
// the tests see what really travels. The index counts words, so index 2 reads bytes 16 to 23; the
// struct must be large enough to hold that word.
std::uint64_t data_word(capnp::AnyStruct::Reader raw, unsigned index) {
    const auto data = raw.getDataSection();
    std::uint64_t value = 0;
    // Each byte is widened to 64 bits before the shift; as a plain int it could not be shifted by
    // 32 or more.
    for (unsigned i = 0; i < 8; ++i) value |= std::uint64_t{data[8 * index + i]} << (8 * i);
    return value;
}

// The data words of the paged symbol queries.
template <typename Params>
struct PagingWords {
    // These indexes are data words. A text parameter lives in the pointer section and takes up
    // none of them.
    static constexpr unsigned resume_index = 1;  // after `hint` and `caseSensitive`
    static constexpr unsigned fetch_count = 2;
};
// Here the two counters open the data section, so both indexes are one lower than in the primary
// template.
template <>
struct PagingWords<gen::Ossi::Binary::AllFunctionSymbolsParams> {
    static constexpr unsigned resume_index = 0;
    static constexpr unsigned fetch_count = 1;
};
// Same layout as the function query, so both indexes are inherited.
template <>
struct PagingWords<gen::Ossi::Binary::AllDataSymbolsParams> : PagingWords<gen::Ossi::Binary::AllFunctionSymbolsParams> {
};

// An empty fixture: the query type reaches the tests as TypeParam. With four types in the list,
// the two tests below make eight runs.
template <typename Params>
class SymbolPaging : public testing::Test {};
using PagedQueries =
    testing::Types<gen::Ossi::Binary::FunctionSymbolsParams, gen::Ossi::Binary::AllFunctionSymbolsParams,
                   gen::Ossi::Binary::DataSymbolsParams, gen::Ossi::Binary::AllDataSymbolsParams>;
TYPED_TEST_SUITE(SymbolPaging, PagedQueries);

// Cap'n Proto stores a number XORed with its default. The default of fetchCount is all ones, so an
// untouched zero word reads as UINT64_MAX, while resumeIndex, with default 0, reads as 0.
TYPED_TEST(SymbolPaging, AnUnsetFetchCountAsksForEverySymbol) {
    // A default-constructed reader has no message behind it, so its accessors give the defaults.
    typename TypeParam::Reader absent;
    EXPECT_EQ(absent.getFetchCount(), UINT64_MAX);
    EXPECT_EQ(absent.getResumeIndex(), 0u);

    capnp::MallocMessageBuilder message;
    const auto unset = message.initRoot<TypeParam>().asReader();
    // The raw word is 0 although the accessor reports UINT64_MAX; code that reads the wire without
    // the XOR would take this for a request of zero symbols.
    EXPECT_EQ(data_word(unset, PagingWords<TypeParam>::fetch_count), 0u);
    EXPECT_EQ(unset.getFetchCount(), UINT64_MAX);
}

// Covers the reverse trap: an explicit 0 for fetchCount travels as 0 XOR UINT64_MAX, which is all
// ones. The 7 in resumeIndex travels unchanged because its default is 0.
TYPED_TEST(SymbolPaging, EachFieldTravelsExclusiveOrItsDefault) {
    capnp::MallocMessageBuilder message;
    auto params = message.initRoot<TypeParam>();
    params.setFetchCount(0);
    params.setResumeIndex(7);
    EXPECT_EQ(data_word(params.asReader(), PagingWords<TypeParam>::fetch_count), UINT64_MAX);
    EXPECT_EQ(data_word(params.asReader(), PagingWords<TypeParam>::resume_index), 7u);

    // XOR with all ones flips every bit, so 100 travels as its complement, and flipping again on
    // reading gives 100 back.
    params.setFetchCount(100);
    EXPECT_EQ(data_word(params.asReader(), PagingWords<TypeParam>::fetch_count), ~std::uint64_t{100});
    EXPECT_EQ(params.asReader().getFetchCount(), 100u);
}

// A newly made root struct is all zero, so its union discriminant is 0 and which() names the
// member that has that number. The enumerant is returned by value and outlives the local message.
template <typename T>
typename T::Which which_of_all_zero() {
    capnp::MallocMessageBuilder message;
    return message.initRoot<T>().asReader().which();
}

// Pins which member has discriminant 0 in each of these unions. Swapping `some` and `none` in a
// schema would still compile, but would change the meaning of every struct left unset.
TEST(OptionalUnionPolarity, AnAllZeroStructReadsAsUnionMemberZero) {
    // `none` first: an absent answer means "nothing".
    EXPECT_EQ(which_of_all_zero<gen::trace::MaybeContextRange>(), gen::trace::MaybeContextRange::NONE);
    EXPECT_EQ(which_of_all_zero<gen::TraceDebugger::MaybeReachedBreakpoint>(),
              gen::TraceDebugger::MaybeReachedBreakpoint::NONE);
    EXPECT_EQ(which_of_all_zero<gen::VmiDebugger::MaybeBreakpoint>(), gen::VmiDebugger::MaybeBreakpoint::NONE);
    // `some` first: an absent value reads as a present zero; only an explicit `none` is absent.
    EXPECT_EQ(which_of_all_zero<gen::trace::MaybeTransitionId>(), gen::trace::MaybeTransitionId::SOME);
    EXPECT_EQ(which_of_all_zero<gen::trace::MaybeVirtualAddress>(), gen::trace::MaybeVirtualAddress::SOME);
    EXPECT_EQ(which_of_all_zero<gen::stack_events::MaybeFrameStartId>(), gen::stack_events::MaybeFrameStartId::SOME);
    EXPECT_EQ(which_of_all_zero<gen::StackEvents::MaybeChildrenCursor>(), gen::StackEvents::MaybeChildrenCursor::SOME);
    EXPECT_EQ(which_of_all_zero<gen::Ossi::MaybeOS>(), gen::Ossi::MaybeOS::SOME);
}

// Following a null struct pointer gives the default struct, so the polarity above also holds for a
// field that was not sent. For FrameStart this means a missing transition looks like a present
// transition 0, and a reader cannot tell the two apart.
TEST(OptionalUnionPolarity, AnAbsentPointerReadsLikeAnAllZeroStruct) {
    const gen::filter::Query::RangeResults::Reader no_answer;
    EXPECT_TRUE(no_answer.getRange().isNone());

    const gen::stack_events::FrameStart::Reader no_frame;
    ASSERT_TRUE(no_frame.getTransition().isSome());
    EXPECT_EQ(no_frame.getTransition().getSome(), 0u);
}

// Choosing a member explicitly writes the discriminant, which then wins over what an all-zero
// struct would mean. Both directions are tried: `some` where zero means `none`, and `none` where
// zero means `some`.
TEST(OptionalUnionPolarity, ExplicitMembersReadBack) {
    capnp::MallocMessageBuilder message;
    auto results = message.initRoot<gen::filter::Query::RangeResults>();
    auto range = results.initRange().initSome();
    range.setBegin(3);
    range.setEnd(9);
    ASSERT_TRUE(results.asReader().getRange().isSome());
    EXPECT_EQ(results.asReader().getRange().getSome().getEnd(), 9u);

    // A second initRoot replaces the root of the message, so `results` and `range` must not be
    // used from here on.
    auto transition = message.initRoot<gen::trace::MaybeTransitionId>();
    transition.setNone();
    EXPECT_TRUE(transition.asReader().isNone());
}

// The result type of a server's dispatchCall, which differs between library versions.
using DispatchResult = decltype(std::declval<capnp::Capability::Server&>().dispatchCall(
    0, 0, std::declval<capnp::CallContext<capnp::AnyPointer, capnp::AnyPointer>>()));

// A trace debugger that only keeps breakpoints and logs the interface id of every call.
class BreakpointKeeper final : public gen::TraceDebugger::Server {
public:
    // Keeps a reference to the caller's vector, which therefore has to outlive the server.
    explicit BreakpointKeeper(std::vector<std::uint64_t>& interface_ids) : interface_ids_(interface_ids) {}

    DispatchResult dispatchCall(std::uint64_t interface_id, std::uint16_t method_id,
                                capnp::CallContext<capnp::AnyPointer, capnp::AnyPointer> context) override {
        // Logged before the call is forwarded, so that a refused call leaves its id as well.
        interface_ids_.push_back(interface_id);
        // The generated dispatch picks the method from both ids: it serves TraceDebugger and its
        // base, and fails for an interface id it does not know. Without forwarding, addBreakpoint
        // below would not be reached.
        return gen::TraceDebugger::Server::dispatchCall(interface_id, method_id, context);
    }

protected:
    // Answers pc + 1 so that the reply can be told from an echo of the parameter and from an unset
    // 0: 0x1000 gives 0x1001.
    kj::Promise<void> addBreakpoint(AddBreakpointContext context) override {
        context.getResults().setBreakpoint(context.getParams().getPc() + 1);
        return kj::READY_NOW;
    }

private:
    std::vector<std::uint64_t>& interface_ids_;
};

// Runs the event loop until the promise settles and turns a kj::Exception into a value; success
// gives nullopt. Exceptions of another kind pass through to the test. The wait uses the promise
// up, so it is taken as an rvalue.
template <typename Promise>
std::optional<kj::Exception> failure_of(Promise&& promise, kj::WaitScope& wait_scope) {
    try {
        promise.wait(wait_scope);
    } catch (const kj::Exception& failure) {
        return failure;
    }
    return std::nullopt;
}

class DebuggerDispatch : public testing::Test {
protected:
    // The event loop's destructor may throw; a test fixture's may not.
    ~DebuggerDispatch() noexcept override {}

    // The order of the members matters, since they are destroyed in reverse: the client and its
    // server go first, then the log the server refers to, then the wait scope, and the loop last.
    kj::EventLoop loop;
    kj::WaitScope wait_scope{loop};
    std::vector<std::uint64_t> interface_ids;
    // The client owns the server and calls it inside the process, without a connection.
    gen::TraceDebugger::Client debugger{kj::heap<BreakpointKeeper>(interface_ids)};
};

// The derived client can build the request because its class inherits from the base client. The
// request still names the interface that declares the method, so a server that checked for its own
// id alone would refuse it. Comparing the whole vector also shows that one request gave one
// dispatch.
TEST_F(DebuggerDispatch, AnInheritedMethodCarriesTheBaseIdAndIsAnswered) {
    static_assert(std::is_base_of_v<gen::DebuggerBase::Client, gen::TraceDebugger::Client>);
    static_assert(std::is_base_of_v<gen::DebuggerBase::Client, gen::VmiDebugger::Client>);
    auto request = debugger.addBreakpointRequest();
    request.setPc(0x1000);
    const auto response = request.send().wait(wait_scope);
    EXPECT_EQ(response.getBreakpoint(), 0x1001u);
    EXPECT_EQ(interface_ids, std::vector<std::uint64_t>{debugger_base_id});
}

TEST_F(DebuggerDispatch, AnInterfaceIdNeitherImplementedNorExtendedIsRefused) {
    // castAs changes the client's type without asking the server, so the mismatch appears when the
    // call is dispatched, not at the cast.
    const auto failure = failure_of(debugger.castAs<gen::VmiDebugger>().statusRequest().send(), wait_scope);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->getType(), kj::Exception::Type::UNIMPLEMENTED);
    EXPECT_THAT(failure->getDescription().cStr(), HasSubstr("Requested interface not implemented."));
}

// Here the interface is known but `next` is not overridden, so the generated default answers. The
// exception type is the same as for an unknown interface; the description tells the two apart.
TEST_F(DebuggerDispatch, AMethodLeftUnimplementedFailsWithItsNames) {
    auto request = debugger.nextRequest();
    request.setTransition(3);
    const auto failure = failure_of(request.send(), wait_scope);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->getType(), kj::Exception::Type::UNIMPLEMENTED);
    const std::string description = failure->getDescription().cStr();
    EXPECT_THAT(description, HasSubstr("Method not implemented."));
    EXPECT_THAT(description, HasSubstr("debugger.capnp:TraceDebugger"));
    EXPECT_THAT(description, HasSubstr("next"));
}

#if CAPNP_VERSION >= 1000000

// Records the hints with which a generated request builder starts its call; nothing is sent.
class HintRecorder final : public capnp::ClientHook, public kj::Refcounted {
public:
    // Empty until a builder runs, which lets the test tell "no call was started" from "started
    // without the hint".
    std::optional<CallHints> last_hints;

    // A generated builder passes its hints here when the request is created, before any send. The
    // forwarded call is needed because the builder must get back a request it can fill.
    capnp::Request<capnp::AnyPointer, capnp::AnyPointer> newCall(std::uint64_t interface_id, std::uint16_t method_id,
                                                                 kj::Maybe<capnp::MessageSize> size_hint,
                                                                 CallHints hints) override {
        last_hints = hints;
        return unreachable_->newCall(interface_id, method_id, size_hint, hints);
    }
    VoidPromiseAndPipeline call(std::uint64_t interface_id, std::uint16_t method_id,
                                kj::Own<capnp::CallContextHook>&& context, CallHints hints) override {
        return unreachable_->call(interface_id, method_id, kj::mv(context), hints);
    }
    // Null from both says that this is a settled capability, not a promise that will later resolve
    // to another one.
    kj::Maybe<capnp::ClientHook&> getResolved() override { return nullptr; }
    kj::Maybe<kj::Promise<kj::Own<capnp::ClientHook>>> whenMoreResolved() override { return nullptr; }
    // Counts references on the object itself, so an instance has to be made with kj::refcounted.
    kj::Own<capnp::ClientHook> addRef() override { return kj::addRef(*this); }
    const void* getBrand() override { return nullptr; }
    kj::Maybe<int> getFd() override { return nullptr; }

private:
    // Supplies requests that can be built but would fail if sent.
    kj::Own<capnp::ClientHook> unreachable_ = capnp::newBrokenCap("only records call hints");
};

// The hint tells the peer that the caller will not call through a result before it arrives. That
// holds only if the results hold no capability, so a wrong `true` would break pipelined calls.
TEST(CallHints, BuildersForbidPipeliningExactlyWhenResultsHoldNoCapability) {
    kj::EventLoop loop;
    kj::WaitScope wait_scope(loop);
    auto owned = kj::refcounted<HintRecorder>();
    // Taken before the ownership moves into the client; the recorder stays alive because the
    // client and its casts hold references to it.
    HintRecorder& recorder = *owned;
    capnp::Capability::Client capability(kj::mv(owned));
    auto server = capability.castAs<gen::TormoServer>();
    auto sessions = capability.castAs<gen::Sessions>();
    auto bookmarks = capability.castAs<gen::Bookmarks>();
    auto context = capability.castAs<gen::OssiContext>();
    auto binary = capability.castAs<gen::Ossi::Binary>();
    auto debugger = capability.castAs<gen::TraceDebugger>();
    auto trace = capability.castAs<gen::Trace>();

    // `build` creates one request and drops it unsent, which is enough to record the hints.
    struct Case {
        const char* method;
        std::function<void()> build;
        bool no_pipelining;
    };
    // A capability counts however deep it sits in the results, hence the rows with a union and
    // with list elements. Empty results hold none, so `ping` expects the hint.
    const std::vector<Case> cases{
        {"TormoServer.ping (empty results)", [&] { server.pingRequest(); }, true},
        {"TormoServer.serverInfo", [&] { server.serverInfoRequest(); }, true},
        {"TormoServer.networkService", [&] { server.networkServiceRequest(); }, false},
        {"Sessions.subscribe", [&] { sessions.subscribeRequest(); }, false},
        {"Sessions.publishTransition", [&] { sessions.publishTransitionRequest(); }, true},
        {"Bookmarks.edit (capability in a union)", [&] { bookmarks.editRequest(); }, false},
        {"OssiContext.mappedBinaries (capabilities in list elements)", [&] { context.mappedBinariesRequest(); }, false},
        {"Ossi.Binary.functionSymbols", [&] { binary.functionSymbolsRequest(); }, true},
        {"TraceDebugger.next", [&] { debugger.nextRequest(); }, true},
        {"DebuggerBase.addBreakpoint", [&] { debugger.addBreakpointRequest(); }, true},
        {"Trace.transition", [&] { trace.transitionRequest(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // Without the reset, a builder that started no call would pass on the hints of the row
        // before.
        recorder.last_hints.reset();
        c.build();
        // An assertion, since the next line dereferences the optional.
        ASSERT_TRUE(recorder.last_hints.has_value());
        EXPECT_EQ(recorder.last_hints->noPromisePipelining, c.no_pipelining);
    }
}

#else

// Has the same name as the test in the other branch, so older libraries report it as skipped
// instead of lacking it.
TEST(CallHints, BuildersForbidPipeliningExactlyWhenResultsHoldNoCapability) {
    GTEST_SKIP() << "Cap'n Proto " << CAPNP_VERSION_MAJOR << "." << CAPNP_VERSION_MINOR
                 << " generates request builders without call hints; the rule that decides them "
                    "is checked on the compiled schema instead";
}

#endif

}  // namespace
}  // namespace tormo::schema_test
