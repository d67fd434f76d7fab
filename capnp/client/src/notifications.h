#pragma once
// The callbacks of the notification thread (CapnpClient::enable_push and subscribe): what the
// server tells of sessions, bookmarks and memory watchers, handed to the program on that
// thread, one call at a time. What they touch in the program must allow that.

#include <cstdint>
#include <functional>
#include <string>

#include "capnp/client/src/bookmarks.h"
#include "capnp/client/src/memory_watcher.h"
#include "extracted/address.h"

namespace tormo::network {

// A session's publications. An empty member acknowledges its notification without a call;
// a publication of a physical address calls nothing.
struct OnPublishCallbacks {
    std::function<void(std::uint64_t)> on_publish_transition;
    // The address name is valid during the call only.
    std::function<void(extracted::VirtualAddress, std::uint64_t, const char*)> on_publish_address;
};

// A member left empty makes its notifications fail on the server's side.
struct BookmarkCallbacks {
    std::function<void(Bookmark)> on_bookmark_added;
    std::function<void(std::uint64_t, std::string)> on_description_edited;
    std::function<void(std::uint64_t)> on_bookmark_deleted;
    std::function<void(std::uint64_t)> on_bookmark_lock_released;
};

struct NetworkPushCallbacks {
    BookmarkCallbacks bookmark_callbacks;
    watcher::MemoryWatcherCallbacks memory_watcher_callbacks;
};

}  // namespace tormo::network
