/*
 * Turns each memory-watcher operation into one RPC request and waits for its answer on the
 * connection's wait scope. Simple parameters are set in place. Structured ones take three steps: a
 * getter starts a request inside a builder, the caller fills it through params(), and the matching
 * operation takes the request out and sends it. Editing begins with edit(), whose granted answer
 * becomes a handle that gives the lock back when destroyed. Notifications run the other way: the
 * subscriber unpacks each incoming call and passes it to the caller's callbacks.
 */
#include "capnp/client/src/memory_watcher.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "capnp/client/src/client.h"
#include "capnp/client/src/client_impl.h"
#include "capnp/client/src/memory_watcher_impl.h"
#include "capnp/client/src/wait.h"
#include "capnp/client/src/wire.h"

namespace tormo::network::watcher {

namespace {

// A moved-from handle has a null body, so using one ends in this exception instead of a null
// dereference. The reference is good only while the handle keeps its body.
template <class Body>
Body& ready(const std::unique_ptr<Body>& body, const char* message) {
    if (body == nullptr) throw std::runtime_error(message);
    return *body;
}

impl::MemoryWatcher& watcher_body(const std::unique_ptr<impl::MemoryWatcher>& body) {
    return ready(body, "The memory watcher client isn't ready.");
}

impl::MemoryWatcherEdit& edit_body(const std::unique_ptr<impl::MemoryWatcherEdit>& body) {
    return ready(body, "The memory watcher edit client isn't ready.");
}

// A builder over a request started on the body's capability, on the body's connection.
template <class Params, class Results, class Body>
RequestBuilder<Params, Results> builder_of(Body& body, capnp::Request<Params, Results> request) {
    return RequestBuilder<Params, Results>(
        body.template derive<impl::PendingRequest<Params, Results>>(kj::mv(request)));
}

// Sends a builder's request and waits for the answer.
template <class Params, class Results>
capnp::Response<Results> send(RequestBuilder<Params, Results> builder, kj::WaitScope& scope) {
    // take() throws for a spent builder or a closed connection before anything is sent. The
    // builder arrives by value, so a failed call consumes it too and a retry needs a new one.
    return interruptible_wait(builder.take().send(), scope);
}

}  // namespace

// These members are defined here because the header only declares PendingRequest, and unique_ptr
// needs the complete type to destroy it.
template <class Params, class Results>
RequestBuilder<Params, Results>::RequestBuilder(std::unique_ptr<impl::PendingRequest<Params, Results>> pending)
    : pending_(std::move(pending)) {}
template <class Params, class Results>
RequestBuilder<Params, Results>::RequestBuilder(RequestBuilder&& other) noexcept = default;
// A request that the target still held is dropped unsent.
template <class Params, class Results>
RequestBuilder<Params, Results>& RequestBuilder<Params, Results>::operator=(RequestBuilder&& other) noexcept = default;
template <class Params, class Results>
RequestBuilder<Params, Results>::~RequestBuilder() = default;

template <class Params, class Results>
typename Params::Builder RequestBuilder<Params, Results>::params() {
    // Null after take() or a move. A closed connection is caught one level down, where
    // PendingRequest checks it before it looks for the request.
    if (pending_ == nullptr) throw std::logic_error("Use of a spent request builder");
    return pending_->params();
}

template <class Params, class Results>
capnp::Request<Params, Results> RequestBuilder<Params, Results>::take() {
    if (pending_ == nullptr) throw std::logic_error("Use of a spent request builder");
    auto request = pending_->take();
    // Reached only if the request came out: when the inner take() throws, the builder keeps its
    // pending request.
    pending_.reset();
    return request;
}

// The member definitions are visible only in this source file, so other sources link against these
// instantiations. A new builder alias in the header needs its own line here.
template class RequestBuilder<Wire::AddParams, Wire::AddResults>;
template class RequestBuilder<Wire::Edit::EditAllDataParams, Wire::Edit::EditAllDataResults>;
template class RequestBuilder<Wire::Edit::EditMemoryRangeParams, Wire::Edit::EditMemoryRangeResults>;
template class RequestBuilder<Wire::Edit::EditTypeParams, Wire::Edit::EditTypeResults>;

MemoryWatcherEdit::MemoryWatcherEdit(std::unique_ptr<impl::MemoryWatcherEdit> body) : impl_(std::move(body)) {}
MemoryWatcherEdit::MemoryWatcherEdit(MemoryWatcherEdit&& other) noexcept = default;
// Being defaulted, this destroys the old body directly and does not go through release_edit as the
// destructor does.
MemoryWatcherEdit& MemoryWatcherEdit::operator=(MemoryWatcherEdit&& other) noexcept = default;
// Also runs for moved-from handles and then passes a null body. Each granted edit() causes one
// such call, for the temporary handle moved into the result.
MemoryWatcherEdit::~MemoryWatcherEdit() { release_edit(std::move(impl_)); }

void MemoryWatcherEdit::edit_name(std::string_view name) {
    auto& body = edit_body(impl_);
    auto request = body.client().editNameRequest();
    // A string_view need not end in a NUL, hence the string copy. It lives until the end of this
    // statement, by which time setName has copied the text into the request.
    request.setName(wire::text_of(std::string(name)));
    interruptible_wait(request.send(), body.wait_scope());
}

void MemoryWatcherEdit::edit_description(std::string_view description) {
    auto& body = edit_body(impl_);
    auto request = body.client().editDescriptionRequest();
    request.setDescription(wire::text_of(std::string(description)));
    interruptible_wait(request.send(), body.wait_scope());
}

// Only starts a request: the server sees nothing until the builder is handed to edit_all.
EditAllBuilder MemoryWatcherEdit::get_edit_watcher_builder() const {
    auto& body = edit_body(impl_);
    return builder_of(body, body.client().editAllDataRequest());
}

EditMemoryRangeBuilder MemoryWatcherEdit::get_edit_memory_range_builder() const {
    auto& body = edit_body(impl_);
    return builder_of(body, body.client().editMemoryRangeRequest());
}

EditTypeBuilder MemoryWatcherEdit::get_edit_type_builder() const {
    auto& body = edit_body(impl_);
    return builder_of(body, body.client().editTypeRequest());
}

// The request stays bound to the capability that the builder was started on, and this handle
// supplies only the wait scope. The builder therefore decides which watcher is edited.
void MemoryWatcherEdit::edit_all(EditAllBuilder builder) { send(std::move(builder), edit_body(impl_).wait_scope()); }

void MemoryWatcherEdit::edit_memory_range(EditMemoryRangeBuilder builder) {
    send(std::move(builder), edit_body(impl_).wait_scope());
}

void MemoryWatcherEdit::edit_type(EditTypeBuilder builder) { send(std::move(builder), edit_body(impl_).wait_scope()); }

// Callable only on an rvalue, as in std::move(edit).delete_watcher(). The body is not moved out,
// so the destructor still has it to pass to release_edit.
void MemoryWatcherEdit::delete_watcher() && {
    auto& body = edit_body(impl_);
    interruptible_wait(body.client().deleteWatcherRequest().send(), body.wait_scope());
}

MemoryWatcher::MemoryWatcher(std::unique_ptr<impl::MemoryWatcher> body) : impl_(std::move(body)) {}
MemoryWatcher::MemoryWatcher(MemoryWatcher&& other) noexcept = default;
MemoryWatcher& MemoryWatcher::operator=(MemoryWatcher&& other) noexcept = default;
MemoryWatcher::~MemoryWatcher() = default;

AddWatcherBuilder MemoryWatcher::get_add_watcher_builder() {
    auto& body = watcher_body(impl_);
    return builder_of(body, body.client().addRequest());
}

capnp::Response<Wire::AddResults> MemoryWatcher::add_watcher(AddWatcherBuilder builder) {
    return send(std::move(builder), watcher_body(impl_).wait_scope());
}

capnp::Response<Wire::WatcherResults> MemoryWatcher::watcher(std::uint64_t id) {
    auto& body = watcher_body(impl_);
    auto request = body.client().watcherRequest();
    request.setId(id);
    return interruptible_wait(request.send(), body.wait_scope());
}

capnp::Response<Wire::WatchersResults> MemoryWatcher::watchers() {
    auto& body = watcher_body(impl_);
    return interruptible_wait(body.client().watchersRequest().send(), body.wait_scope());
}

std::uint64_t MemoryWatcher::count() {
    auto& body = watcher_body(impl_);
    // The count is copied out before the temporary response goes, so unlike the answers handed
    // back whole it does not depend on the connection.
    return interruptible_wait(body.client().countRequest().send(), body.wait_scope()).getCount();
}

MemoryWatcherEditResult MemoryWatcher::edit(std::uint64_t id) {
    auto& body = watcher_body(impl_);
    auto request = body.client().editRequest();
    request.setId(id);
    const auto answer = interruptible_wait(request.send(), body.wait_scope());
    // A reader into the answer, which must stay alive until the capability has been taken from it
    // below.
    const auto result = answer.getEditResult();
    const auto status = edit_status_of<Wire::EditResult, Wire::EditLockError>(result);
    // The granted capability is read only past this check. With any other status the caller gets
    // no handle, just the reason.
    if (status != edit_status::granted) return {std::nullopt, status};
    // The new handle now answers for the server's lock: a caller that discards the result releases
    // it at once.
    return {MemoryWatcherEdit(body.derive<impl::MemoryWatcherEdit>(result.getOk())), status};
}

namespace impl {

kj::Promise<void> MemoryWatcherFunctionSubscriber::watcherAdded(WatcherAddedContext context) {
    // The callback runs to its end before the call is answered, which keeps the parameters alive
    // for its reader. A slow callback holds up the thread's event loop and the notifications
    // behind it.
    callbacks_->on_watcher_added(context.getParams().getWatcher());
    return kj::READY_NOW;
}

kj::Promise<void> MemoryWatcherFunctionSubscriber::nameEdited(NameEditedContext context) {
    const auto params = context.getParams();
    // The callback receives its own string, which it may keep after the call.
    callbacks_->on_name_edited(params.getId(), wire::text(params.getNewName()));
    return kj::READY_NOW;
}

kj::Promise<void> MemoryWatcherFunctionSubscriber::descriptionEdited(DescriptionEditedContext context) {
    const auto params = context.getParams();
    callbacks_->on_description_edited(params.getId(), wire::text(params.getNewDescription()));
    return kj::READY_NOW;
}

kj::Promise<void> MemoryWatcherFunctionSubscriber::memoryRangeEdited(MemoryRangeEditedContext context) {
    const auto params = context.getParams();
    // Handed on as a reader, not a copy: a callback that needs the range later must copy its
    // values out.
    callbacks_->on_memory_range_edited(params.getId(), params.getNewMemoryRange());
    return kj::READY_NOW;
}

kj::Promise<void> MemoryWatcherFunctionSubscriber::typeEdited(TypeEditedContext context) {
    const auto params = context.getParams();
    callbacks_->on_type_edited(params.getId(), params.getNewType());
    return kj::READY_NOW;
}

kj::Promise<void> MemoryWatcherFunctionSubscriber::allDataEdited(AllDataEditedContext context) {
    const auto params = context.getParams();
    callbacks_->on_all_data_edited(params.getId(), params.getNewData());
    return kj::READY_NOW;
}

kj::Promise<void> MemoryWatcherFunctionSubscriber::watcherDeleted(WatcherDeletedContext context) {
    callbacks_->on_watcher_deleted(context.getParams().getId());
    return kj::READY_NOW;
}

kj::Promise<void> MemoryWatcherFunctionSubscriber::watcherLockReleased(WatcherLockReleasedContext context) {
    callbacks_->on_watcher_lock_released(context.getParams().getId());
    return kj::READY_NOW;
}

}  // namespace impl

}  // namespace tormo::network::watcher

namespace tormo::network {

std::optional<watcher::MemoryWatcher> CapnpClient::memory_watcher() const {
    // Throws the not-connected text when there is no connection. The same text goes to feature()
    // below, since the objects it makes report it once their connection closes.
    auto& state = connection(not_connected::memory_watcher);
    return state.feature<watcher::MemoryWatcher, watcher::impl::MemoryWatcher>(
        state.bootstrap.memoryWatchersRequest(), CapnpClientImpl::Waiting::direct, not_connected::memory_watcher);
}

}  // namespace tormo::network
