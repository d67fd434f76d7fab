#pragma once
// Bookmarks: transitions of the trace that users marked with a description, kept by the
// server for all its clients. CapnpClient adds, reads and lists them and opens one for
// editing under a lock that the server grants per bookmark.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "capnp/client/src/edit_status.h"

namespace tormo::network {

struct Bookmark {
    std::uint64_t id = 0;
    std::uint64_t transition_id = 0;
    std::string description;
};

class BookmarkEditImpl;

// Holds the server's edit lock on one bookmark while it lives; destroying it releases the
// lock at once when its connection is open. A handle without a body (moved from, or the
// handle of a refused edit) refuses every operation. Once its connection closes it holds no
// lock and its operations throw "Attempt to call service on disconnected client".
class BookmarkEdit {
public:
    // Without a body.
    BookmarkEdit();
    explicit BookmarkEdit(std::unique_ptr<BookmarkEditImpl> body);
    BookmarkEdit(BookmarkEdit&& other) noexcept;
    // The lock held before is dropped; the server hears of it at the next turn of the loop.
    BookmarkEdit& operator=(BookmarkEdit&& other) noexcept;
    ~BookmarkEdit();

    // Neither operation ends the edit, nor reports a bookmark deleted meanwhile. A lost
    // connection throws ConnectionError, a server failure std::runtime_error.
    void edit_description(std::string_view description);
    void delete_bookmark() &&;

private:
    std::unique_ptr<BookmarkEditImpl> impl_;
};

struct BookmarkEditResult {
    // Holds a body exactly when status is edit_status::granted.
    BookmarkEdit bookmark_edit;
    std::int32_t status = edit_status::already_locked;
};

}  // namespace tormo::network
