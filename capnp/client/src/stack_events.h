#pragma once
// Stack frames and their events along the trace: the frames around a context, the ancestors
// and children of a frame, an iterator over the events below a frame, and the call tree,
// whose answers are handed back whole.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <capnp/capability.h>

#include "stack_events.capnp.h"
#include "stack_events/calltree.capnp.h"
#include "stack_events/types.capnp.h"

namespace tormo::network::stack_events {

// The enumerations are the wire's, stored as received.
struct FrameStartEvent {
    std::uint64_t id = 0;
    std::uint64_t stack_id = 0;
    gen::stack_events::FrameStartType type{};
    std::optional<std::uint64_t> transition_id;
    std::optional<std::uint64_t> trampoline_transition_id;
};

struct FrameEndEvent {
    std::uint64_t frame_start_id = 0;
    std::uint64_t stack_id = 0;
    gen::stack_events::FrameEndType type{};
    std::optional<std::uint64_t> transition_id;
};

struct Frame {
    std::uint64_t first_context_id = 0;           // of the frame or one of its children
    std::uint64_t last_context_id = 0;            // of the frame or one of its children
    std::uint64_t first_executed_context_id = 0;  // of the frame itself
    FrameStartEvent start;
    FrameEndEvent end;
    std::optional<std::uint64_t> parent_frame_start_id;
};

struct StackEnterLeaveEvent {
    std::uint64_t id = 0;
    std::uint64_t stack_id = 0;
    std::uint64_t transition_id = 0;
};

// Numbered like the wire union's members.
enum class EventKind : std::uint32_t { FrameStart = 0, FrameEnd = 1, StackEnter = 2, StackLeave = 3 };

// Only the half that `kind` names carries data; the other holds its default.
struct Event {
    EventKind kind = EventKind::FrameStart;
    Frame frame;
    StackEnterLeaveEvent stack_event;
};

// A frame with every integer zero and no optional set, opened as `unknown` and closed
// `afterTrace`: the frame half of a stack event.
Frame default_frame();
StackEnterLeaveEvent default_stack_event();

bool operator==(const Frame& left, const Frame& right);
// Compares the half that the kind names.
bool operator==(const Event& left, const Event& right);

// An optional id reads as `some` when its struct is absent: engaged 0.
FrameStartEvent unpack(gen::stack_events::FrameStart::Reader wire);
FrameEndEvent unpack(gen::stack_events::FrameEnd::Reader wire);
Frame unpack(gen::stack_events::Frame::Reader wire);
StackEnterLeaveEvent unpack(gen::stack_events::StackEnter::Reader wire);
StackEnterLeaveEvent unpack(gen::stack_events::StackLeave::Reader wire);
// Throws "Unknown type of event" for a kind this client does not know.
Event unpack(gen::stack_events::Event::Reader wire);

namespace impl {
class StackEvents;
class EventsIterator;
class CallTree;
}  // namespace impl

// Every operation of the three classes waits for its answer directly: an RPC failure (a null
// capability included) reaches the caller as the RPC library's exception.

// The events below one frame; the position lives on the server.
class EventsIterator {
public:
    explicit EventsIterator(std::unique_ptr<impl::EventsIterator> body);
    EventsIterator(EventsIterator&& other) noexcept;
    EventsIterator& operator=(EventsIterator&& other) noexcept;
    ~EventsIterator();

    // The next events, at most `limit`.
    std::vector<Event> events(std::uint64_t limit) const;
    // Moves past the end of the given frame, or of the frame of the current item when empty.
    void seek_to_end_of_frame(std::optional<std::uint64_t> frame_start_id) const;

private:
    std::unique_ptr<impl::EventsIterator> impl_;
};

class StackEvents {
public:
    // One page of children, and the cursor of the next page as the server gives it.
    struct ChildrenResult {
        std::vector<Frame> frames;
        std::optional<std::uint64_t> next_cursor;
    };

    explicit StackEvents(std::unique_ptr<impl::StackEvents> body);
    StackEvents(StackEvents&& other) noexcept;
    StackEvents& operator=(StackEvents&& other) noexcept;
    ~StackEvents();

    // The frame current at the context and its ancestors, at most `limit`.
    std::vector<Frame> frames_at_ctx(std::uint64_t context_id, std::uint64_t limit) const;
    std::vector<Frame> frame_ancestors(std::uint64_t frame_start_id, std::uint64_t limit) const;
    // The first page takes an empty cursor; each next one the cursor of the page before.
    ChildrenResult children_frames(std::uint64_t parent_frame_start_id, std::optional<std::uint64_t> cursor,
                                   std::uint64_t limit, bool reversed) const;
    // The iterator's capability is not tested: a null one fails at its first request.
    EventsIterator descendant_events_iterator(std::uint64_t parent_frame_start_id) const;

private:
    std::unique_ptr<impl::StackEvents> impl_;
};

// Slices of the call tree, unread.
class CallTree {
public:
    using Wire = gen::stack_events::CallTree;

    explicit CallTree(std::unique_ptr<impl::CallTree> body);
    CallTree(CallTree&& other) noexcept;
    CallTree& operator=(CallTree&& other) noexcept;
    ~CallTree();

    capnp::Response<Wire::TreeResults> tree(std::uint64_t context, std::uint64_t max_siblings,
                                            std::uint64_t max_ancestors_levels, std::uint64_t max_ancestors_siblings);
    capnp::Response<Wire::AllChildrenBetweenResults> all_children_between(std::uint64_t parent, std::uint64_t from,
                                                                          std::uint64_t to);
    // `forward` true walks forwards, false backwards.
    capnp::Response<Wire::ChildrenBetweenResults> children_between(std::uint64_t parent, std::uint64_t from,
                                                                   std::uint64_t to, std::uint64_t max_children,
                                                                   bool forward);
    capnp::Response<Wire::ChildrenResults> children(std::uint64_t parent, std::uint64_t max_children);
    capnp::Response<Wire::AncestorsResults> ancestors(std::uint64_t id, std::uint64_t max_levels,
                                                      std::uint64_t max_siblings);

private:
    std::unique_ptr<impl::CallTree> impl_;
};

}  // namespace tormo::network::stack_events
