// Stack events against the stand-in's frame tree: frames around a context, ancestors,
// children page by page, the events iterator and its seeks, the call tree, the accessors;
// and the conversions of answers no well-behaved server sends.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <capnp/message.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <kj/exception.h>

#include "capnp/client/src/client.h"
#include "capnp/client/src/stack_events_impl.h"
#include "tests/cpp/network/local_server.h"
#include "tests/cpp/network/standin_feature.h"

namespace tormo::network {
namespace {

using stack_events::Event;
using stack_events::EventKind;
using stack_events::Frame;
using test::LocalServer;
using test::StandinProcess;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;
using StartType = gen::stack_events::FrameStartType;
using EndType = gen::stack_events::FrameEndType;

// Keeps the order of the frames, so one comparison checks both which frames came and in what
// order.
std::vector<std::uint64_t> ids(const std::vector<Frame>& frames) {
    std::vector<std::uint64_t> result;
    for (const auto& frame : frames) result.push_back(frame.start.id);
    return result;
}

// A frame as the recording builds it: id its first context + 1, opened by the transition
// before it, closed by its last one.
Frame recorded_frame(std::uint64_t begin, std::uint64_t end, std::uint64_t stack, std::optional<std::uint64_t> parent,
                     StartType type) {
    // The range is half open: recorded_frame(520, 530, ...) has contexts 520 to 529, id 521, was
    // opened by transition 519 and closed by transition 529.
    Frame frame;
    frame.first_context_id = frame.first_executed_context_id = begin;
    frame.last_context_id = end - 1;
    // begin - 1 is unsigned, so begin must be at least 1. A frame open from context 0 has no
    // opening transition, and the tests check such a frame field by field instead. The trampoline
    // stays empty for the same reason: a frame that has one needs its own check.
    frame.start = {begin + 1, stack, type, begin - 1, std::nullopt};
    // The end carries the same id as the start, which is what pairs the two.
    frame.end = {begin + 1, stack, EndType::EXPLICIT, end - 1};
    frame.parent_frame_start_id = parent;
    return frame;
}

class StackEventsClient : public test::StandinFeature<stack_events::StackEvents, &CapnpClient::stack_events> {
protected:
    // Dereferencing needs no check here: SetUp asserts that the feature was given, and a fatal
    // failure there keeps the test body from running.
    stack_events::StackEvents& stack() { return *feature; }
};

TEST_F(StackEventsClient, FramesAroundAContextAndAncestors) {
    // Context 525 lies in three nested frames: contexts 520 to 529, 510 to 539 and 500 to 999.
    // They come innermost first, each naming the next one as its parent.
    const auto frames = stack().frames_at_ctx(525, 10);
    // A fatal assertion, because the lines below index three frames.
    ASSERT_THAT(ids(frames), ElementsAre(521u, 511u, 501u));
    EXPECT_EQ(frames[0], recorded_frame(520, 530, 2, 511, StartType::CALL));
    EXPECT_EQ(frames[1], recorded_frame(510, 540, 2, 501, StartType::CALL));
    EXPECT_EQ(frames[2], recorded_frame(500, 1000, 2, std::nullopt, StartType::MANUAL));

    // The first root has no transition before it; the last one ends with the trace.
    const auto first = stack().frames_at_ctx(5, 10);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(first[0].start.transition_id.has_value());
    const auto last = stack().frames_at_ctx(2999, 10);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].end.type, EndType::AFTER_TRACE);
    EXPECT_FALSE(last[0].end.transition_id.has_value());
    // A trampoline before the fourth child's call.
    EXPECT_EQ(stack().frames_at_ctx(165, 1)[0].start.trampoline_transition_id, 158u);

    // The limit cuts from the outside: with 2, the innermost frame and its parent remain. A limit
    // of 0 means no frames, not all of them.
    EXPECT_THAT(ids(stack().frames_at_ctx(525, 2)), ElementsAre(521u, 511u));
    EXPECT_THAT(stack().frames_at_ctx(525, 0), IsEmpty());
    // A context past the trace gives an empty list, not an exception.
    EXPECT_THAT(stack().frames_at_ctx(3000, 10), IsEmpty());
    // The frame itself is not among its ancestors, so the root 501 gives an empty list. Id 5, in
    // contrast, is refused with the RPC library's exception.
    EXPECT_THAT(ids(stack().frame_ancestors(521, 10)), ElementsAre(511u, 501u));
    EXPECT_THAT(stack().frame_ancestors(501, 10), IsEmpty());
    EXPECT_THROW(stack().frame_ancestors(5, 10), kj::Exception);
}

TEST_F(StackEventsClient, ChildrenPageByPage) {
    struct Case {
        bool reversed;
        std::vector<std::uint64_t> children;
    };
    // Frame 1 has ten children, 50 ids apart. Both directions must give the same ten, so a child
    // lost or repeated at a page boundary shows up in either list.
    for (const Case& c : {Case{false, {11, 61, 111, 161, 211, 261, 311, 361, 411, 461}},
                          Case{true, {461, 411, 361, 311, 261, 211, 161, 111, 61, 11}}}) {
        SCOPED_TRACE(c.reversed);
        std::vector<std::uint64_t> walked;
        std::vector<std::optional<std::uint64_t>> cursors;
        std::optional<std::uint64_t> cursor;
        // An empty cursor means "from the beginning" in a request and "no more pages" in an
        // answer, so the condition can be tested only after the first request. The bound of ten
        // pages ends the loop should the cursors never run out.
        do {
            const auto page = stack().children_frames(1, cursor, 3, c.reversed);
            for (const auto id : ids(page.frames)) walked.push_back(id);
            cursor = page.next_cursor;
            // Recorded even when empty, so the list also shows that the last page ended the walk.
            cursors.push_back(cursor);
        } while (cursor && cursors.size() < 10);
        EXPECT_EQ(walked, c.children);
        // Ten children in pages of three make pages of 3, 3, 3 and 1. The cursors are the same in
        // both directions, so they count from where the walk starts and are not frame ids.
        EXPECT_THAT(cursors, ElementsAre(3u, 6u, 9u, std::nullopt));
    }
    // A frame without children gives an empty page and no cursor, so a caller needs no special
    // case for leaves.
    const auto leaf = stack().children_frames(21, std::nullopt, 3, false);
    EXPECT_THAT(leaf.frames, IsEmpty());
    EXPECT_FALSE(leaf.next_cursor.has_value());
}

TEST_F(StackEventsClient, EventsBelowAFrameWithSeeks) {
    // The iterator keeps its position between calls, so the order of the reads and seeks below
    // matters: each expectation depends on what was consumed before it.
    auto iterator = stack().descendant_events_iterator(1);
    // The walk goes depth first and leaves out frame 1 itself: start of 11, start of 21, end of
    // 21, end of 11.
    const auto first = iterator.events(4);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].kind, EventKind::FrameStart);
    EXPECT_EQ(first[0].frame, recorded_frame(10, 40, 1, 1, StartType::CALL));
    // A frame event leaves the stack half of the structure at its default.
    EXPECT_EQ(first[0].stack_event.id, 0u);
    EXPECT_EQ(first[1].kind, EventKind::FrameStart);
    EXPECT_EQ(first[1].frame.start.id, 21u);
    EXPECT_EQ(first[2].kind, EventKind::FrameEnd);
    EXPECT_EQ(first[2].frame.start.id, 21u);
    EXPECT_EQ(first[3].kind, EventKind::FrameEnd);
    // Asking for no events does not advance the iterator: the next event is still the start of
    // frame 61.
    EXPECT_THAT(iterator.events(0), IsEmpty());

    // No frame given: past the end of the frame just opened.
    EXPECT_EQ(iterator.events(1)[0].frame.start.id, 61u);
    // Frame 61 was opened by the read above, so the seek skips what is left of it and the next
    // event is the start of 111.
    iterator.seek_to_end_of_frame(std::nullopt);
    EXPECT_EQ(iterator.events(1)[0].frame.start.id, 111u);
    // A frame given by id need not be open or reached yet: this jumps over 161 and the whole of
    // 211, which leaves 261 next.
    iterator.seek_to_end_of_frame(211);
    EXPECT_EQ(iterator.events(1)[0].frame.start.id, 261u);
    // Nothing open any more: the end of the iteration.
    iterator.seek_to_end_of_frame(261);
    // With no frame open, this skips the siblings that follow too: 311 to 461 are not reported.
    iterator.seek_to_end_of_frame(std::nullopt);
    EXPECT_THAT(iterator.events(10), IsEmpty());

    // The fifth child leaves its stack for one context.
    const auto below = stack().descendant_events_iterator(261).events(10);
    // Ten events were asked for and four came; a short answer is how the end shows.
    ASSERT_EQ(below.size(), 4u);
    EXPECT_EQ(below[2].kind, EventKind::StackLeave);
    EXPECT_EQ(below[3].kind, EventKind::StackEnter);
    EXPECT_EQ(below[2].frame, stack_events::default_frame());
    // The event's id and its transition's number differ, so an unpacking that mixed up the two
    // fields would be caught.
    EXPECT_EQ(below[3].stack_event.id, 1000286u);
    EXPECT_EQ(below[3].stack_event.stack_id, 1u);
    EXPECT_EQ(below[3].stack_event.transition_id, 286u);

    // Making the iterator is enough to fail for an id that is no frame; no event has to be read.
    EXPECT_THROW(stack().descendant_events_iterator(5), kj::Exception);
}

TEST_F(StackEventsClient, CallTreeAnswersAreHandedOverUnread) {
    auto tree = client.call_tree();
    ASSERT_TRUE(tree.has_value());
    // The answer stays in a local because the readers taken from it below point into its message.
    const auto answer = tree->children(1, 3);
    const auto nodes = answer.getChildren().getNodes();
    // Three of the ten children were asked for: three nodes are frames and the fourth is a hole
    // that counts the other seven.
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[1].getFrameStart().getId(), 61u);
    EXPECT_EQ(nodes[3].getHole().getCount(), 7u);
    EXPECT_EQ(answer.getChildren().getStackId(), 1u);
}

TEST(StackEventsAccessors, AbsentFailingAndNotConnected) {
    using test::connected_to;
    {
        // Each block has its own server, stopped at the closing brace, because the options hold
        // for the whole life of the process.
        StandinProcess server({"--null", "stackEvents"});
        auto client = connected_to(server);
        EXPECT_FALSE(client.stack_events().has_value());
        EXPECT_FALSE(client.call_tree().has_value());
    }
    {
        // stack_events() waits through the wait routine, call_tree() directly.
        StandinProcess server({"--fail", "TormoServer.stackEvents=stacks are busy"});
        auto client = connected_to(server);
        EXPECT_THAT([&] { client.stack_events(); }, ThrowsMessage<std::runtime_error>("stacks are busy"));
        EXPECT_THROW(client.call_tree(), kj::Exception);
    }
    {
        StandinProcess server({"--drop", "TormoServer.stackEvents"});
        auto client = connected_to(server);
        // A connection lost while waiting has its own exception type, unlike a failure that the
        // server reports.
        EXPECT_THROW(client.stack_events(), ConnectionError);
    }
    // Neither accessor needs a server to fail here, and each message names the service asked for.
    CapnpClient not_connected;
    EXPECT_THAT([&] { not_connected.stack_events(); },
                ThrowsMessage<std::runtime_error>("Attempt to get stack_events service on disconnected client"));
    EXPECT_THAT([&] { not_connected.call_tree(); },
                ThrowsMessage<std::runtime_error>("Attempt to get call_tree service on disconnected client"));
}

// Stack events of this process whose children answer with `fill`.
class CannedStackEvents final : public gen::StackEvents::Server {
public:
    using Fill = std::function<void(ChildrenFramesResults::Builder)>;
    explicit CannedStackEvents(Fill fill) : fill_(std::move(fill)) {}

protected:
    // The fill runs inside the call and completes the answer, so the promise returned is already
    // fulfilled. What the fill leaves unset reaches the client as absent.
    kj::Promise<void> childrenFrames(ChildrenFramesContext context) override {
        fill_(context.getResults());
        return kj::READY_NOW;
    }

private:
    Fill fill_;
};

TEST(StackEventsAnswers, OptionalIdsReadAsTheirTagSays) {
    using Results = gen::StackEvents::ChildrenFramesResults::Builder;
    struct Case {
        const char* name;
        CannedStackEvents::Fill fill;
        std::optional<std::uint64_t> next_cursor;
        std::optional<std::uint64_t> parent;
    };
    const std::vector<Case> cases{
        // Absent structs read as `some` 0: only an explicit `none` is empty.
        {"absent", [](Results r) { r.initFrames(1); }, 0, 0},
        {"none",
         [](Results r) {
             r.initNextCursor().setNone();
             r.initFrames(1)[0].initParent().setNone();
         },
         std::nullopt, std::nullopt},
        {"some",
         [](Results r) {
             r.initNextCursor().setSome(9);
             r.initFrames(1)[0].initParent().setSome(4);
         },
         9, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalServer local;
        // The server object gets its own copy of the fill, and the heap pointer hands its
        // ownership over.
        const auto client = local.serve<stack_events::StackEvents, stack_events::impl::StackEvents>(
            kj::heap<CannedStackEvents>(c.fill));
        const auto page = client.children_frames(1, std::nullopt, 1, false);
        EXPECT_EQ(page.next_cursor, c.next_cursor);
        ASSERT_EQ(page.frames.size(), 1u);
        EXPECT_EQ(page.frames[0].parent_frame_start_id, c.parent);
    }
}

TEST(StackEventsConversions, EventsByKind) {
    capnp::MallocMessageBuilder message;
    // One wire event serves the whole test: initialising another member of its union switches the
    // tag and drops the earlier member.
    auto event = message.initRoot<gen::stack_events::Event>();

    auto start = event.initFrameStart().initStart();
    // The two optional ids get opposite states, so reading one in place of the other would fail.
    start.initTransition().setNone();
    start.initTrampoline().setSome(7);
    const Event frame_start = stack_events::unpack(event.asReader());
    EXPECT_EQ(frame_start.kind, EventKind::FrameStart);
    EXPECT_FALSE(frame_start.frame.start.transition_id.has_value());
    EXPECT_EQ(frame_start.frame.start.trampoline_transition_id, 7u);

    auto enter = event.initStackEnter();
    enter.setId(3);
    enter.setTransition(12);
    Event stack_enter = stack_events::unpack(event.asReader());
    EXPECT_EQ(stack_enter.kind, EventKind::StackEnter);
    EXPECT_EQ(stack_enter.frame, stack_events::default_frame());
    EXPECT_EQ(stack_enter.frame.start.type, StartType::UNKNOWN);
    EXPECT_EQ(stack_enter.frame.end.type, EndType::AFTER_TRACE);
    // Equality looks at the half the kind names only.
    Event other = stack_enter;
    // For a stack event the frame half does not count: 99 here leaves the events equal, while
    // another transition in the stack half does not.
    other.frame.first_context_id = 99;
    EXPECT_EQ(other, stack_enter);
    other.stack_event.transition_id = 13;
    EXPECT_FALSE(other == stack_enter);
    // Back to an equal copy, so that the kind is the sole difference tested next.
    other = stack_enter;
    other.kind = EventKind::StackLeave;
    EXPECT_FALSE(other == stack_enter);

    // The generated setters can choose only members of the schema, so the tag is overwritten in
    // the raw data section. With 4 there, unpack must throw instead of returning a half-filled
    // event.
    capnp::AnyStruct::Builder(gen::stack_events::Event::Builder(event)).getDataSection()[0] = 4;
    EXPECT_THAT([&] { stack_events::unpack(event.asReader()); },
                ThrowsMessage<std::runtime_error>("Unknown type of event"));
}

}  // namespace
}  // namespace tormo::network
