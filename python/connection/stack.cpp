// Stack methods: the frames around a context, the ancestors and children of a frame, and
// iterators over the stack events below a frame, drained through their handles.
#include <cstdint>
#include <optional>
#include <vector>

#include <boost/python/args.hpp>

#include "capnp/client/src/stack_events.h"
#include "python/connection/feature_guard.h"
#include "python/connection/registration.h"
#include "python/connection/table_stream.h"

namespace tormo::python {

namespace bp = boost::python;
using network::stack_events::Event;
using network::stack_events::Frame;
using network::stack_events::StackEvents;

// The stack methods that need the service itself reach it through this check, since the member is
// optional; feature_absent::stack_events describes the case where it is empty. The iterator
// methods below skip it, because a stored iterator can only come from a service that was there.
// The reference is meant for the current call and should not be kept.
StackEvents& ensure_stack_events(std::optional<StackEvents>& stack_events) {
    return require_feature(stack_events, feature_absent::stack_events);
}

// A single request that leaves nothing in the connection's tables, so there is no handle to
// release afterwards.
std::vector<Frame> TormoConnection::get_frames_at_ctx(std::uint64_t context_id, std::uint64_t limit) {
    return ensure_stack_events(members_->stack_events).frames_at_ctx(context_id, limit);
}

std::vector<Frame> TormoConnection::get_frame_ancestors(std::uint64_t frame_start_id, std::uint64_t limit) {
    return ensure_stack_events(members_->stack_events).frame_ancestors(frame_start_id, limit);
}

// The position between pages is held by the caller, in the cursor, and not by the connection. An
// empty cursor starts from the first page, and a caller may stop after any page without cancelling
// anything.
StackEvents::ChildrenResult TormoConnection::get_children_frames(std::uint64_t parent_frame_start_id,
                                                                 const std::optional<std::uint64_t>& cursor,
                                                                 std::uint64_t limit, bool reversed) {
    return ensure_stack_events(members_->stack_events).children_frames(parent_frame_start_id, cursor, limit, reversed);
}

// The service is checked and the iterator obtained before anything is stored, so a failure in
// either leaves no handle behind. The handle then stays in the table until a short page, a cancel
// or the end of the connection.
std::uint64_t TormoConnection::get_descendant_stack_events_iterator(std::uint64_t parent_frame_start_id) {
    auto& stack_events = ensure_stack_events(members_->stack_events);
    return members_->stack_events_iterators.store(stack_events.descendant_events_iterator(parent_frame_start_id));
}

// A page shorter than the limit marks the end. With 250 events and a limit of 100 the pages hold
// 100, 100 and 50, and the third frees the handle; with 200 events a third, empty page is needed
// to learn that it is over. A limit of 0 gives an empty page that is not shorter than the limit,
// so it never frees the handle.
std::vector<Event> TormoConnection::stack_events_iterator_get_events(std::uint64_t handle, std::uint64_t limit) {
    auto events = members_->stack_events_iterators.use(handle).events(limit);
    // The release comes after the page is in a local vector, since it ends the iterator. If
    // fetching the page throws, this line is not reached and the handle stays in the table.
    if (events.size() < limit) members_->stack_events_iterators.release(handle);
    return events;
}

// Moves the stored iterator in place: the handle stays the same, and the next page, whether asked
// for directly or pulled by a stream, continues from the new position.
void TormoConnection::stack_events_iterator_seek_to_end_of_frame(std::uint64_t handle, std::uint64_t frame_start_id) {
    members_->stack_events_iterators.use(handle).seek_to_end_of_frame(frame_start_id);
}

// Meant for an iteration left early; once stack_events_iterator_get_events has returned a short
// page, the handle has already been released.
void TormoConnection::stack_events_iterator_cancel(std::uint64_t handle) {
    members_->stack_events_iterators.release(handle);
}

void register_stack_services(ConnectionClass& cls) {
    defun(cls, "stack_events_iterator_cancel",
          "Cancel an events iterator.\n\n"
          "@param handle The handle of the stack events iterator.\n",
          &TormoConnection::stack_events_iterator_cancel, bp::arg("handle"));
    defun(cls, "stack_events_iterator_get_events",
          "Retrieve the events from an iterator of stack events.\n\n"
          "@param handle The handle of the stack events iterator.\n"
          "@param limit The maximum number of events to retrieve.\n",
          &TormoConnection::stack_events_iterator_get_events, (bp::arg("handle"), bp::arg("limit")));
    defun(cls, "stack_events_iterator_seek_to_end_of_frame",
          "Seek to the end of the frame in the events iterator.\n\n"
          "@param handle The handle of the stack events iterator.\n"
          "@param frame_start_id The frame start of the frame to which end we want to seek. If none, use current "
          "item.\n",
          &TormoConnection::stack_events_iterator_seek_to_end_of_frame, (bp::arg("handle"), bp::arg("frame_start_id")));
    defun(cls, "stack_get_frames_at_ctx",
          "Get the current frame and its ancestors from a context.\n\n"
          "@param context_id The ID of the context.\n"
          "@param limit The maximum number of frames to retrieve.\n",
          &TormoConnection::get_frames_at_ctx, (bp::arg("context_id"), bp::arg("limit")));
    defun(cls, "stack_get_frame_ancestors",
          "Get the ancestors of a frame from its frame start ID.\n\n"
          "@param frame_start_id The ID of the frame start.\n"
          "@param limit The maximum number of frames to retrieve.\n",
          &TormoConnection::get_frame_ancestors, (bp::arg("frame_start_id"), bp::arg("limit")));
    // None of the keywords has a default, so even a request for the first page has to name the
    // cursor and the direction.
    defun(cls, "stack_get_children_frames",
          "Get the children frames of a frame from its frame start ID.\n\n"
          "@param parent_frame_start_id The ID of the frame start.\n"
          "@param cursor A cursor if you want to retrieve the children after a previous request.\n"
          "@param limit The maximum number of frames to retrieve.\n"
          "@param reversed To retrieve the children in reverse order.\n",
          &TormoConnection::get_children_frames,
          (bp::arg("parent_frame_start_id"), bp::arg("cursor"), bp::arg("limit"), bp::arg("reversed")));
    defun(cls, "stack_get_descendant_events_iterator",
          "Retrieve an iterator to descendant stack events from a parent FrameStart.\n\n"
          "@param parent_frame_start_id The ID of the parent FrameStart event.\n",
          &TormoConnection::get_descendant_stack_events_iterator, bp::arg("parent_frame_start_id"));
    // The types after the batch type are those of the Python arguments, in the order of the
    // lambda's parameters and of the keywords; all three lists have to change together.
    def_table_stream<std::vector<Event>, std::uint64_t, std::uint64_t>(
        cls, "stack_events_iterator_stream",
        "Read an iterator of stack events as an Arrow stream, one page per batch, each page asked of the\n"
        "server when the reader pulls it. The end of the iteration frees its handle.\n\n"
        "@param handle The handle of the stack events iterator.\n"
        "@param page_size The maximum number of events of a batch.\n\n"
        "@returns: A TableStream: pyarrow.RecordBatchReader.from_stream, polars.from_arrow and DuckDB read it "
        "(on this thread).\n",
        [](TormoConnection&, std::uint64_t handle, std::uint64_t page_size) {
            // Nothing is fetched here: the lambda only describes how to get a page. It captures
            // nothing and receives the connection as an argument, so the stream's page function
            // holds no reference to it between pulls.
            return table_streams::until_short_page(
                [](TormoConnection& connection, std::uint64_t iterator, std::uint64_t n) {
                    // Going through the method, and not straight to the stored iterator, keeps the
                    // rule that a short page frees the handle in one place. The stream and direct
                    // calls on the same handle also share one position, so events taken by one are
                    // not seen by the other.
                    return connection.stack_events_iterator_get_events(iterator, n);
                },
                handle, page_size);
        },
        (bp::arg("handle"), bp::arg("page_size")));
}

}  // namespace tormo::python
