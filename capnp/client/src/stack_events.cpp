/*
 * Turns calls about frames, events and the call tree into Cap'n Proto requests and waits for their
 * answers. Each public class is a handle on a body that supplies the client capability and the
 * wait scope. StackEvents and CallTree send one request per call through a shared helper;
 * StackEvents copies the answer into plain structs with the unpack overloads, while CallTree
 * returns the response itself. An EventsIterator comes from descendant_events_iterator and depends
 * on call order: events received or requested but not yet delivered wait in its body, where events
 * picks them up and seek_to_end_of_frame discards them.
 */
#include "capnp/client/src/stack_events.h"

#include <iterator>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "capnp/client/src/answer_conversions.h"
#include "capnp/client/src/stack_events_impl.h"
#include "capnp/client/src/wait.h"
#include "capnp/client/src/wire.h"

namespace tormo::network::stack_events {

namespace {

// `some` is member 0 of each optional id: only an explicit `none`, or a tag this client
// does not know, is empty.
template <class Maybe>
std::optional<std::uint64_t> optional_id(Maybe maybe) {
    // Asking for `some`, rather than ruling out `none`, is what puts an unknown tag on the empty
    // side. It also guards getSome, which may only be read while that member is set. A `some` of 0
    // comes back as an engaged 0, distinct from empty.
    if (!maybe.isSome()) return std::nullopt;
    return maybe.getSome();
}

template <class Maybe>
void set_optional_id(Maybe maybe, std::optional<std::uint64_t> id) {
    if (id) {
        maybe.setSome(*id);
    } else {
        // The empty case must be written out: a struct left untouched has tag 0, which is `some`,
        // and would reach the server as id 0.
        maybe.setNone();
    }
}

}  // namespace

// The lambda is needed because unpack is overloaded, so its bare name could not be passed as the
// converter.
std::vector<Frame> unpack_frames(capnp::List<gen::stack_events::Frame>::Reader frames) {
    return wire::convert_all<gen::stack_events::Frame>(frames, [](auto frame) { return unpack(frame); });
}

namespace {

// Entering and leaving a stack carry the same three fields in two unrelated wire types. Wire
// cannot be deduced from its nested Reader, so callers name it explicitly.
template <class Wire>
StackEnterLeaveEvent unpack_stack_event(typename Wire::Reader wire) {
    return {wire.getId(), wire.getStack(), wire.getTransition()};
}

// One operation: the request `make` builds on the client, its parameters set by `fill`, and
// the answer waited for whole.
template <class Body, class Make, class Fill>
auto call(Body& body, Make make, Fill fill) {
    // The braces pass an empty size hint. It must be given because a call through a member pointer
    // does not see the method's default arguments.
    auto request = (body.client().*make)({});
    // The parameters have to be set before send, which uses the request up. As fill runs inside
    // this call, the callers' lambdas can capture their arguments by reference.
    fill(request);
    return interruptible_wait(request.send(), body.wait_scope());
}

}  // namespace

// Frame's own initialisers give both types the enumerator numbered zero. The named values set here
// replace it, so use this function rather than Frame{} where a default frame is wanted.
Frame default_frame() {
    Frame frame;
    frame.start.type = gen::stack_events::FrameStartType::UNKNOWN;
    frame.end.type = gen::stack_events::FrameEndType::AFTER_TRACE;
    return frame;
}

StackEnterLeaveEvent default_stack_event() { return {}; }

// The tuples hold references, so comparing copies nothing. The list covers each field of the
// frame, its start and its end; a field added to those structs is ignored by the comparison until
// it is listed here too. An empty optional differs from an engaged 0.
bool operator==(const Frame& left, const Frame& right) {
    const auto fields = [](const Frame& f) {
        return std::tie(f.first_context_id, f.last_context_id, f.first_executed_context_id, f.start.id,
                        f.start.stack_id, f.start.type, f.start.transition_id, f.start.trampoline_transition_id,
                        f.end.frame_start_id, f.end.stack_id, f.end.type, f.end.transition_id, f.parent_frame_start_id);
    };
    return fields(left) == fields(right);
}

bool operator==(const Event& left, const Event& right) {
    // The kind must be compared on its own: a start and an end that carry the same frame would
    // otherwise count as equal.
    if (left.kind != right.kind) return false;
    if (left.kind == EventKind::FrameStart || left.kind == EventKind::FrameEnd) return left.frame == right.frame;
    const auto fields = [](const StackEnterLeaveEvent& e) { return std::tie(e.id, e.stack_id, e.transition_id); };
    return fields(left.stack_event) == fields(right.stack_event);
}

// Members are filled by position, here and in the overloads below. The order must follow the
// struct's declaration, since two swapped ids would still compile.
FrameStartEvent unpack(gen::stack_events::FrameStart::Reader wire) {
    return {wire.getId(), wire.getStack(), wire.getType(), optional_id(wire.getTransition()),
            optional_id(wire.getTrampoline())};
}

FrameEndEvent unpack(gen::stack_events::FrameEnd::Reader wire) {
    return {wire.getFrameStartId(), wire.getStack(), wire.getType(), optional_id(wire.getTransition())};
}

Frame unpack(gen::stack_events::Frame::Reader wire) {
    return {wire.getFirstContext(),  wire.getLastContext(), wire.getFirstExecutedContext(),
            unpack(wire.getStart()), unpack(wire.getEnd()), optional_id(wire.getParent())};
}

StackEnterLeaveEvent unpack(gen::stack_events::StackEnter::Reader wire) {
    return unpack_stack_event<gen::stack_events::StackEnter>(wire);
}

StackEnterLeaveEvent unpack(gen::stack_events::StackLeave::Reader wire) {
    return unpack_stack_event<gen::stack_events::StackLeave>(wire);
}

Event unpack(gen::stack_events::Event::Reader wire) {
    using Wire = gen::stack_events::Event;
    switch (wire.which()) {
        // The half that the kind does not name gets fixed defaults, so each field of an Event has
        // a definite value whatever arrived.
        case Wire::FRAME_START: return {EventKind::FrameStart, unpack(wire.getFrameStart()), default_stack_event()};
        case Wire::FRAME_END: return {EventKind::FrameEnd, unpack(wire.getFrameEnd()), default_stack_event()};
        case Wire::STACK_ENTER: return {EventKind::StackEnter, default_frame(), unpack(wire.getStackEnter())};
        case Wire::STACK_LEAVE: return {EventKind::StackLeave, default_frame(), unpack(wire.getStackLeave())};
    }
    // Only a tag outside the four cases gets here. When events is reading a batch, this exception
    // gives up the whole answer, including the events in it that could be read.
    throw MalformedAnswer("Unknown type of event");
}

// The constructors, assignments and destructors are defined in this source because the header only
// declares the body classes, and a unique_ptr needs the complete type to destroy its object.
EventsIterator::EventsIterator(std::unique_ptr<impl::EventsIterator> body) : impl_(std::move(body)) {}
// Moving hands over the body with its kept events and requests, and leaves the source with a null
// pointer.
EventsIterator::EventsIterator(EventsIterator&& other) noexcept = default;
EventsIterator& EventsIterator::operator=(EventsIterator&& other) noexcept = default;
EventsIterator::~EventsIterator() = default;

// The server's position moves with every answer, so nothing it answered is dropped: the
// events received and the request in flight stay in the body whatever ends the call, and the
// next call delivers them first. Only an answer that failed, or that cannot be read, is given
// up, with its failure.
std::vector<Event> EventsIterator::events(std::uint64_t limit) const {
    auto& body = body_of(impl_);
    auto& scope = body.wait_scope();
    auto& received = body.kept.received;
    auto& in_flight = body.kept.in_flight;
    bool exhausted = false;
    // With limit 10 and 3 events kept, the loop asks for 7. If 7 arrive, it stops at 10; if 4
    // arrive, the answer was short and 7 events are returned. A limit of 0, or one already covered
    // by kept events, sends nothing.
    while (received.size() < limit && !exhausted) {
        // A request left by an interrupted call is waited for instead of sending another. It may
        // bring more than is needed now: if it asked for 10 and this call wants 4, the surplus
        // stays in the body.
        if (in_flight.empty()) {
            const std::uint64_t asked = limit - received.size();
            auto request = body.client().eventsRequest();
            request.setLimit(asked);
            // The request is stored before the wait, so an interruption cannot lose it. The number
            // asked for travels with it because a later call may have another limit, and shortness
            // must be judged against the original one.
            in_flight.push_back({asked, KeptAnswer(request.send())});
        }
        interruptible_wait(in_flight.front().answer.arrival(), scope);
        // The entry leaves the queue only once its answer has arrived, but before that answer is
        // opened. If opening it throws, the next call does not run into the same failure again.
        auto batch = std::move(in_flight.front());
        in_flight.pop_front();
        const auto answer = batch.answer.take();
        // The whole batch is converted before any of it joins the received events, so an
        // unreadable event never leaves half a batch behind.
        auto events =
            wire::convert_all<gen::stack_events::Event>(answer.getEvents(), [](auto event) { return unpack(event); });
        // A short answer: the iterator has reached its end for now.
        exhausted = events.size() < batch.asked;
        received.insert(received.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    }
    // The end is remembered only for the duration of one call. A later call that finds too few
    // kept events asks the server again.
    return body.kept.take_first(limit);
}

// What an earlier call was handed and did not deliver lies before the point the server seeks
// from: the seek skips it.
void EventsIterator::seek_to_end_of_frame(std::optional<std::uint64_t> frame_start_id) const {
    auto& body = body_of(impl_);
    // Both stores are emptied before the seek is sent, so they stay empty even if the seek then
    // fails.
    body.kept.received.clear();
    body.kept.in_flight.clear();
    auto request = body.client().seekToEndOfFrameRequest();
    set_optional_id(request.initParent(), frame_start_id);
    interruptible_wait(request.send(), body.wait_scope());
}

StackEvents::StackEvents(std::unique_ptr<impl::StackEvents> body) : impl_(std::move(body)) {}
StackEvents::StackEvents(StackEvents&& other) noexcept = default;
StackEvents& StackEvents::operator=(StackEvents&& other) noexcept = default;
StackEvents::~StackEvents() = default;

std::vector<Frame> StackEvents::frames_at_ctx(std::uint64_t context_id, std::uint64_t limit) const {
    const auto answer = call(body_of(impl_), &gen::StackEvents::Client::framesAtCtxRequest, [&](auto& request) {
        request.setContext(context_id);
        request.setLimit(limit);
    });
    // The frames are copied into plain values while the answer is still alive, so the returned
    // vector does not depend on it.
    return unpack_frames(answer.getFrames());
}

std::vector<Frame> StackEvents::frame_ancestors(std::uint64_t frame_start_id, std::uint64_t limit) const {
    const auto answer = call(body_of(impl_), &gen::StackEvents::Client::frameAncestorsRequest, [&](auto& request) {
        // A frame is identified by the id of its start event, which is what the request's event
        // field takes.
        request.setEvent(frame_start_id);
        request.setLimit(limit);
    });
    return unpack_frames(answer.getFrames());
}

StackEvents::ChildrenResult StackEvents::children_frames(std::uint64_t parent_frame_start_id,
                                                         std::optional<std::uint64_t> cursor, std::uint64_t limit,
                                                         bool reversed) const {
    const auto answer = call(body_of(impl_), &gen::StackEvents::Client::childrenFramesRequest, [&](auto& request) {
        request.setParent(parent_frame_start_id);
        // The cursor is passed on as it came, without being interpreted. An engaged 0 is sent as
        // `some` 0 and is not the same as the empty cursor that asks for the first page.
        set_optional_id(request.initCursor(), cursor);
        request.setLimit(limit);
        request.setReversed(reversed);
    });
    return {unpack_frames(answer.getFrames()), optional_id(answer.getNextCursor())};
}

EventsIterator StackEvents::descendant_events_iterator(std::uint64_t parent_frame_start_id) const {
    auto& body = body_of(impl_);
    auto answer = call(body, &gen::StackEvents::Client::descendantEventsIteratorRequest,
                       [&](auto& request) { request.setParent(parent_frame_start_id); });
    // The capability in the answer becomes the new iterator's client, to which its later events
    // and seek requests go. Each call here sends its own request and builds a separate body.
    return EventsIterator(body.derive<impl::EventsIterator>(answer.getIterator()));
}

CallTree::CallTree(std::unique_ptr<impl::CallTree> body) : impl_(std::move(body)) {}
CallTree::CallTree(CallTree&& other) noexcept = default;
CallTree& CallTree::operator=(CallTree&& other) noexcept = default;
CallTree::~CallTree() = default;

// The returned response owns the message, so readers taken from it are valid only while the caller
// keeps it. The three limits share one type, and swapping them would go unnoticed by the compiler.
capnp::Response<CallTree::Wire::TreeResults> CallTree::tree(std::uint64_t context, std::uint64_t max_siblings,
                                                            std::uint64_t max_ancestors_levels,
                                                            std::uint64_t max_ancestors_siblings) {
    return call(body_of(impl_), &Wire::Client::treeRequest, [&](auto& request) {
        request.setContext(context);
        request.setMaxSiblings(max_siblings);
        request.setMaxAncestorsLevels(max_ancestors_levels);
        request.setMaxAncestorsSiblings(max_ancestors_siblings);
    });
}

// Unlike children_between, this request carries no maximum, so nothing sent from here bounds the
// number of children in the answer.
capnp::Response<CallTree::Wire::AllChildrenBetweenResults> CallTree::all_children_between(std::uint64_t parent,
                                                                                          std::uint64_t from,
                                                                                          std::uint64_t to) {
    return call(body_of(impl_), &Wire::Client::allChildrenBetweenRequest, [&](auto& request) {
        request.setParent(parent);
        request.setFrom(from);
        request.setTo(to);
    });
}

capnp::Response<CallTree::Wire::ChildrenBetweenResults> CallTree::children_between(std::uint64_t parent,
                                                                                   std::uint64_t from, std::uint64_t to,
                                                                                   std::uint64_t max_children,
                                                                                   bool forward) {
    return call(body_of(impl_), &Wire::Client::childrenBetweenRequest, [&](auto& request) {
        request.setParent(parent);
        request.setFrom(from);
        request.setTo(to);
        request.setMaxChildren(max_children);
        request.setDirection(forward ? Wire::Direction::FORWARD : Wire::Direction::BACKWARD);
    });
}

// There is neither a cursor nor a range, so repeating the call asks for the same slice again
// rather than the next one.
capnp::Response<CallTree::Wire::ChildrenResults> CallTree::children(std::uint64_t parent, std::uint64_t max_children) {
    return call(body_of(impl_), &Wire::Client::childrenRequest, [&](auto& request) {
        request.setParent(parent);
        request.setMaxChildren(max_children);
    });
}

// Both bounds are sent unchanged, zero included; nothing on this side checks or clamps them.
capnp::Response<CallTree::Wire::AncestorsResults> CallTree::ancestors(std::uint64_t id, std::uint64_t max_levels,
                                                                      std::uint64_t max_siblings) {
    return call(body_of(impl_), &Wire::Client::ancestorsRequest, [&](auto& request) {
        request.setId(id);
        request.setMaxLevels(max_levels);
        request.setMaxSiblings(max_siblings);
    });
}

}  // namespace tormo::network::stack_events
