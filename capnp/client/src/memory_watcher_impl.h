#pragma once
// The bodies of the memory-watcher client, the requests its builders hold, and the callback
// server of its notifications.

#include <optional>
#include <stdexcept>
#include <utility>

#include <capnp/capability.h>

#include "memory_watcher.capnp.h"

#include "capnp/client/src/edit_lock.h"
#include "capnp/client/src/feature.h"
#include "capnp/client/src/memory_watcher.h"

namespace tormo::network::watcher::impl {

class MemoryWatcher final : public FeatureBody<Wire> {
public:
    using FeatureBody::FeatureBody;
};

class MemoryWatcherEdit final : public EditLockBody<Wire::Edit> {
public:
    using EditLockBody::EditLockBody;
};

// A started request, dropped when its connection closes (it refers to the connection).
template <class Params, class Results>
class PendingRequest {
public:
    PendingRequest(capnp::Request<Params, Results> request, ConnectionLink connection)
        : request_(kj::mv(request)),
          connection_(std::move(connection)),
          enrolment_(connection_.enrol([this] { request_.reset(); })) {}

    typename Params::Builder params() {
        connection_.check_open();
        return unspent();
    }

    capnp::Request<Params, Results> take() {
        connection_.check_open();
        capnp::Request<Params, Results> request = kj::mv(unspent());
        request_.reset();
        return request;
    }

private:
    capnp::Request<Params, Results>& unspent() {
        if (!request_) throw std::logic_error("Use of a spent request builder");
        return *request_;
    }

    std::optional<capnp::Request<Params, Results>> request_;
    ConnectionLink connection_;
    ConnectionLink::Enrolment enrolment_;
};

// Served to the server as a subscriber: each notification goes to its member of the
// callbacks, which its creator keeps alive while the subscriber can be called. An empty
// member, or one that throws, fails that notification alone.
class MemoryWatcherFunctionSubscriber final : public Wire::Subscriber::Server {
public:
    explicit MemoryWatcherFunctionSubscriber(const MemoryWatcherCallbacks& callbacks) : callbacks_(&callbacks) {}

protected:
    kj::Promise<void> watcherAdded(WatcherAddedContext context) override;
    kj::Promise<void> nameEdited(NameEditedContext context) override;
    kj::Promise<void> descriptionEdited(DescriptionEditedContext context) override;
    kj::Promise<void> memoryRangeEdited(MemoryRangeEditedContext context) override;
    kj::Promise<void> typeEdited(TypeEditedContext context) override;
    kj::Promise<void> allDataEdited(AllDataEditedContext context) override;
    kj::Promise<void> watcherDeleted(WatcherDeletedContext context) override;
    kj::Promise<void> watcherLockReleased(WatcherLockReleasedContext context) override;

private:
    const MemoryWatcherCallbacks* callbacks_;
};

}  // namespace tormo::network::watcher::impl
