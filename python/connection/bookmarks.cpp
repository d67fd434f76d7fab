// Bookmark methods: the trace's shared bookmarks, listed, added, read, and changed under
// the server's edit lock.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "capnp/client/src/edit_status.h"
#include "python/connection/registration.h"

namespace tormo::python {

namespace {

using Status = TormoConnection::BookmarkEditResultStatus;

// Takes the bookmark's edit lock, checks that the caller's description is still the
// bookmark's, and only then makes the change. The lock goes with the edit handle on every
// way out, so the next client finds the bookmark free at once.
template <class Change>
Status change_bookmark(network::CapnpClient& client, std::uint64_t bookmark_id, const std::string& description,
                       Change change) {
    auto [edit, status] = client.edit_bookmark(bookmark_id);
    switch (status) {
        case network::edit_status::granted: break;
        case network::edit_status::already_locked: return Status::AlreadyLocked;
        case network::edit_status::does_not_exist: return Status::DoesNotExist;
        default: throw std::logic_error("Unknown enum value");
    }
    // Gone by now: a change sent anyway could not be checked against the caller's view.
    const auto current = client.bookmark(bookmark_id);
    if (!current) return Status::DoesNotExist;
    if (current->description != description) return Status::OutOfDate;
    change(edit);
    return Status::CouldEdit;
}

}  // namespace

std::vector<network::Bookmark> TormoConnection::list_bookmarks() { return client().bookmarks(); }

network::Bookmark TormoConnection::add_bookmark(std::uint64_t transition_id, const std::string& description) {
    return client().add_bookmark(transition_id, description);
}

std::optional<network::Bookmark> TormoConnection::bookmark(std::uint64_t bookmark_id) {
    return client().bookmark(bookmark_id);
}

Status TormoConnection::edit_bookmark(std::uint64_t bookmark_id, const std::string& description,
                                      const std::string& new_description) {
    return change_bookmark(client(), bookmark_id, description,
                           [&](network::BookmarkEdit& edit) { edit.edit_description(new_description); });
}

Status TormoConnection::delete_bookmark(std::uint64_t bookmark_id, const std::string& description) {
    return change_bookmark(client(), bookmark_id, description,
                           [](network::BookmarkEdit& edit) { std::move(edit).delete_bookmark(); });
}

// Beyond the list, positional only.
void register_bookmarks(ConnectionClass& cls) {
    defun(cls, "list_bookmarks", "List the existing bookmarks", &TormoConnection::list_bookmarks);
    defun(cls, "add_bookmark",
          "Add a new bookmark\n\n"
          "@param transition_id Transition id of the new bookmark\n"
          "@param description Description of the new bookmark.",
          &TormoConnection::add_bookmark);
    defun(cls, "bookmark",
          "Fetch a bookmark from its id\n\n"
          "@param bookmark_id Unique id of the bookmark\n",
          &TormoConnection::bookmark);
    defun(cls, "edit_bookmark",
          "Edit the description of an existing bookmark\n\n"
          "@param bookmark_id Unique id of the bookmark to edit\n"
          "@param description Current description of the bookmark"
          "@param new_description New description for the bookmark",
          &TormoConnection::edit_bookmark);
    defun(cls, "delete_bookmark",
          "Removes the bookmark from the server\n\n"
          "@param bookmark_id Unique id of the bookmark to remove"
          "@param description Current description of the bookmark",
          &TormoConnection::delete_bookmark);
}

}  // namespace tormo::python
