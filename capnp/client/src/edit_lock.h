#pragma once
// What the edit handles (bookmarks, memory watchers) share: a body holding the server's edit
// lock as long as it holds the lock's capability, letting it go so that the server hears of
// it at once, and the reading of the server's answer to a lock request.

#include <cstdint>
#include <memory>

#include <capnp/any.h>
#include <kj/async.h>

#include "capnp/client/src/edit_status.h"
#include "capnp/client/src/feature.h"
#include "capnp/client/src/kj_compat.h"

namespace tormo::network {

template <class Interface>
class EditLockBody : public FeatureBody<Interface> {
public:
    using FeatureBody<Interface>::FeatureBody;

    // Null once the connection has closed (the capability is then already dropped).
    kj::WaitScope* open_wait_scope() const noexcept { return this->connection().open_wait_scope(); }
};

// Drops the lock's capability and, while the connection is open, runs its event loop over
// what is ready: the release leaves now, not with this connection's next request. Another
// connection's request may still reach the server first; one sent later on this connection
// is served after the release. Never throws; a poll refused (from inside a callback of that
// loop) leaves the release to the loop's next turn.
template <class Body>
void release_edit(std::unique_ptr<Body> body) noexcept {
    if (body == nullptr) return;
    kj::WaitScope* scope = body->open_wait_scope();
    body.reset();
    if (scope == nullptr) return;
    try {
        kj_compat::poll(*scope, kj_compat::poll_all_turns);
    } catch (...) {
    }
}

// The status of an answer to `edit` (the EditResult of either schema). Whatever is not the
// lock reads pointer 0 as the refusal: a tag this client does not know is a refusal too, and
// a struct sent without that pointer holds no reason.
template <class EditResult, class EditLockError>
std::int32_t edit_status_of(typename EditResult::Reader result) {
    if (result.which() == EditResult::OK) return edit_status::granted;
    const auto pointers = capnp::AnyStruct::Reader(result).getPointerSection();
    if (pointers.size() == 0) return edit_status::already_locked;
    const auto refusal = pointers[0].template getAs<EditLockError>();
    return refusal.which() == EditLockError::DOES_NOT_EXIST ? edit_status::does_not_exist : edit_status::already_locked;
}

}  // namespace tormo::network
