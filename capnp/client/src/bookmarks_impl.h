#pragma once
// The body of a bookmark edit and the conversion of the wire bookmark, shared with the
// notification thread.

#include "bookmark.capnp.h"

#include "capnp/client/src/bookmarks.h"
#include "capnp/client/src/edit_lock.h"

namespace tormo::network {

class BookmarkEditImpl final : public EditLockBody<gen::Bookmarks::Edit> {
public:
    using EditLockBody::EditLockBody;
};

// An absent struct gives id 0, transition 0 and an empty description.
Bookmark unpack_bookmark(gen::Bookmarks::Bookmark::Reader bookmark);

}  // namespace tormo::network
