/*
 * Runs a byte-pattern search on the server and hands its events to the caller as plain values. A
 * SearchView is optionally narrowed, then yields a Query that holds the callback server wrapping
 * the caller's receiver. Events arrive while Query::advance waits: a handler of impl::OnEvent
 * unpacks the wire struct into an event value and passes it to the receiver in the same call.
 * Flattening an event into the common Any form is a separate step, which the handlers do not take.
 */
#include "capnp/client/src/search_in_memory.h"

#include <utility>

#include "capnp/client/src/answer_conversions.h"
#include "capnp/client/src/search_in_memory_impl.h"
#include "capnp/client/src/util.h"
#include "capnp/client/src/wait.h"
#include "capnp/client/src/wire.h"

namespace tormo::network::search_in_memory {

namespace {

// The fields that every event has; the wire structs share their names.
template <class Event, class Wire>
Event event_of(Wire wire) {
    Event event;
    // Plain members are copied out of the wire struct, so the event stays valid after the call's
    // parameters are released.
    event.match_id = wire.getMatchId();
    event.transition_id = wire.getTransitionId();
    event.virtual_address = util::unpack_virtual_address(wire.getVirtualAddress());
    return event;
}

// The events that locate their match: new and first access.
template <class Event, class Wire>
Event located_event_of(Wire wire) {
    auto event = event_of<Event>(wire);
    event.start_address = wire.getStartAddress();
    return event;
}

}  // namespace

event::New unpack(gen::search_in_memory::NewEvent::Reader wire) { return located_event_of<event::New>(wire); }

event::FirstAccess unpack(gen::search_in_memory::FirstAccessEvent::Reader wire) {
    return located_event_of<event::FirstAccess>(wire);
}

event::Access unpack(gen::search_in_memory::AccessEvent::Reader wire) {
    auto event = event_of<event::Access>(wire);
    event.access_offset = wire.getOffset();
    event.access_size = wire.getSize();
    return event;
}

event::Del unpack(gen::search_in_memory::DelEvent::Reader wire) { return event_of<event::Del>(wire); }

namespace event {

namespace {

// Fills what the four kinds share and leaves the optional fields empty, for the overloads below to
// set. An access at offset 4 of size 8 ends with those two set and start_address empty; a deletion
// keeps all three empty.
template <class Event>
Any common_of(Kind kind, const Event& event) {
    Any any;
    any.kind = kind;
    any.match_id = event.match_id;
    any.transition_id = event.transition_id;
    any.virtual_address = event.virtual_address;
    return any;
}

}  // namespace

Any any_of(const New& event) {
    auto any = common_of(Kind::new_match, event);
    any.start_address = event.start_address;
    return any;
}

Any any_of(const FirstAccess& event) {
    auto any = common_of(Kind::first_access, event);
    any.start_address = event.start_address;
    return any;
}

Any any_of(const Access& event) {
    auto any = common_of(Kind::access, event);
    any.access_offset = event.access_offset;
    any.access_size = event.access_size;
    return any;
}

Any any_of(const Del& event) { return common_of(Kind::deletion, event); }

}  // namespace event

namespace impl {

kj::Promise<void> OnEvent::onNew(OnNewContext context) {
    // The receiver runs to completion before the ready promise is returned, so the server's call
    // is answered only once the event has been handled. The event is a temporary: a receiver that
    // wants it later must copy it.
    receiver_->on_new(unpack(context.getParams().getNewEvent()));
    return kj::READY_NOW;
}

kj::Promise<void> OnEvent::onFirstAccess(OnFirstAccessContext context) {
    receiver_->on_first_access(unpack(context.getParams().getFirstAccess()));
    return kj::READY_NOW;
}

kj::Promise<void> OnEvent::onAccess(OnAccessContext context) {
    receiver_->on_access(unpack(context.getParams().getAccess()));
    return kj::READY_NOW;
}

kj::Promise<void> OnEvent::onDeletion(OnDeletionContext context) {
    receiver_->on_del(unpack(context.getParams().getDeletion()));
    return kj::READY_NOW;
}

}  // namespace impl

Query::Query(std::unique_ptr<impl::Query> body) : impl_(std::move(body)) {}
// Defaulted here rather than in the header, where impl::Query is only declared: unique_ptr needs
// the complete type to delete the body.
Query::Query(Query&& other) noexcept = default;
Query& Query::operator=(Query&& other) noexcept = default;
Query::~Query() = default;

bool Query::advance(std::uint64_t milliseconds) {
    auto& body = body_of(impl_);
    auto request = body.client().advanceRequest();
    // The same callback server on every call.
    request.setOnEvent(body.callbacks());
    request.setMilliseconds(milliseconds);
    // The server's calls to the callbacks are served while this waits.
    return wait(request.send(), body.wait_scope()).getFinished();
}

std::uint64_t Query::progress() const {
    auto& body = body_of(impl_);
    const auto answer = wait(body.client().progressRequest().send(), body.wait_scope());
    // The number is copied out while `answer` still owns the message it is read from.
    return answer.getProgress().getCurrentTransitionId();
}

SearchView::SearchView(std::unique_ptr<impl::SearchView> body) : impl_(std::move(body)) {}
SearchView::SearchView(SearchView&& other) noexcept = default;
SearchView& SearchView::operator=(SearchView&& other) noexcept = default;
SearchView::~SearchView() = default;

SearchView& SearchView::filterByTransition(std::uint64_t begin, std::uint64_t end) {
    auto& body = body_of(impl_);
    // The filtered view is taken from the unanswered request by promise pipelining, so no round
    // trip is spent here. A further filter is requested from the view that this one put in place,
    // not from the original.
    body.replace(wire::with_range(body.client().filterByTransitionRequest(), begin, end).send().getFilteredView());
    return *this;
}

Query SearchView::query(std::string_view pattern, std::unique_ptr<OnEvent> on_event) {
    auto& body = body_of(impl_);
    auto request = body.client().queryRequest();
    // The length is passed explicitly, so zero bytes inside the pattern are sent too: a view of
    // the three bytes 'a', 0, 'b' sends all three. The setter copies them into the request, and
    // the caller's buffer need not outlive this call.
    request.setPattern(kj::arrayPtr(reinterpret_cast<const kj::byte*>(pattern.data()), pattern.size()));
    auto search = request.send().getQuery();
    // Converting the heap object to a client makes it reference counted: the receiver is destroyed
    // with the last reference, whether held here or for the server.
    impl::Query::Callbacks callbacks = kj::heap<impl::OnEvent>(std::move(on_event));
    return Query(body.derive<impl::Query>(kj::mv(search), kj::mv(callbacks)));
}

}  // namespace tormo::network::search_in_memory
