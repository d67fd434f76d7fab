/*
 * Sends each bookmark operation to the server as one request and waits for its answer before
 * returning. The calls on CapnpClient take the connection's state, then its bookmark feature, and
 * unpack what comes back. A granted edit instead gets a body of its own, holding the server's edit
 * object and a link to the connection, and later calls on that handle go through the body.
 */
#include "capnp/client/src/bookmarks.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "capnp/client/src/bookmarks_impl.h"
#include "capnp/client/src/client.h"
#include "capnp/client/src/client_impl.h"
#include "capnp/client/src/wait.h"
#include "capnp/client/src/wire.h"

namespace tormo::network {

namespace {

constexpr const char* feature_disabled = "Bookmark feature disabled";

BookmarkEditImpl& edit_body(const std::unique_ptr<BookmarkEditImpl>& body) {
    if (body == nullptr) throw std::runtime_error("Accessing invalid BookmarkEdit");
    return *body;
}

}  // namespace

Bookmark unpack_bookmark(gen::Bookmarks::Bookmark::Reader bookmark) {
    return {bookmark.getId(), bookmark.getTrId(), wire::text(bookmark.getDescription())};
}

BookmarkEdit::BookmarkEdit() = default;
BookmarkEdit::BookmarkEdit(std::unique_ptr<BookmarkEditImpl> body) : impl_(std::move(body)) {}
BookmarkEdit::BookmarkEdit(BookmarkEdit&& other) noexcept = default;
BookmarkEdit& BookmarkEdit::operator=(BookmarkEdit&& other) noexcept = default;
// Moving the body out leaves the member null, so release_edit alone decides how the lock ends.
// Handles that were moved from or never granted pass null here.
BookmarkEdit::~BookmarkEdit() { release_edit(std::move(impl_)); }

void BookmarkEdit::edit_description(std::string_view description) {
    auto& body = edit_body(impl_);
    auto request = body.client().editDescriptionRequest();
    request.setDescription(wire::text_of(std::string(description)));
    wait(request.send(), body.wait_scope());
}

// Callable only on an rvalue, as in std::move(edit).delete_bookmark(), yet the body stays in the
// handle, so the lock lasts until the handle is destroyed.
void BookmarkEdit::delete_bookmark() && {
    auto& body = edit_body(impl_);
    wait(body.client().deleteBookmarkRequest().send(), body.wait_scope());
}

gen::Bookmarks::Client& CapnpClientImpl::bookmarks_feature() {
    KJ_IF_MAYBE (offered, bookmarks) return *offered;
    throw std::runtime_error(feature_disabled);
}

Bookmark CapnpClient::add_bookmark(std::uint64_t transition, std::string_view description) {
    auto& state = connection(not_connected::add_bookmark);
    auto request = state.bookmarks_feature().addRequest();
    request.setTrId(transition);
    request.setDescription(wire::text_of(std::string(description)));
    // The response is a temporary that lives to the end of this statement, long enough for the
    // reader into it to be unpacked.
    return unpack_bookmark(wait(request.send(), state.wait_scope()).getBookmark());
}

std::optional<Bookmark> CapnpClient::bookmark(std::uint64_t id) {
    auto& state = connection(not_connected::get_bookmark);
    auto request = state.bookmarks_feature().bookmarkRequest();
    request.setId(id);
    const auto answer = wait(request.send(), state.wait_scope());
    // Without this check an absent bookmark would read as defaults: id 0, transition 0 and an
    // empty description.
    if (!answer.hasBookmark()) return std::nullopt;
    return unpack_bookmark(answer.getBookmark());
}

std::vector<Bookmark> CapnpClient::bookmarks() {
    auto& state = connection(not_connected::get_bookmarks);
    const auto answer = wait(state.bookmarks_feature().bookmarksRequest().send(), state.wait_scope());
    return wire::convert_all<gen::Bookmarks::Bookmark>(answer.getBookmarks(), unpack_bookmark);
}

BookmarkEditResult CapnpClient::edit_bookmark(std::uint64_t id) {
    auto& state = connection(not_connected::edit_bookmark);
    auto request = state.bookmarks_feature().editRequest();
    request.setId(id);
    const auto answer = wait(request.send(), state.wait_scope());
    const auto result = answer.getEditResult();
    const auto status = edit_status_of<gen::Bookmarks::EditResult, gen::Bookmarks::EditLockError>(result);
    // The ok member is read only once the status is granted; a refusal returns an empty handle
    // with its status.
    if (status != edit_status::granted) return {BookmarkEdit(), status};
    return {BookmarkEdit(std::make_unique<BookmarkEditImpl>(result.getOk(), state.link(not_connected::call_service))),
            status};
}

}  // namespace tormo::network
