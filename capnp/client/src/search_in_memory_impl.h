#pragma once
// The bodies of the search-in-memory client, and the callback server that carries the
// server's events to the caller's OnEvent.

#include <memory>

#include "search_in_memory.capnp.h"

#include "capnp/client/src/feature.h"
#include "capnp/client/src/search_in_memory.h"

namespace tormo::network::search_in_memory::impl {

class SearchView final : public FeatureBody<gen::search_in_memory::SearchView> {
public:
    using FeatureBody::FeatureBody;
};

// The search's capability, then the reference to its callback server: the callback is
// released first.
class Query final : public FeatureBody<gen::search_in_memory::Query> {
public:
    using Callbacks = gen::search_in_memory::OnEvent::Client;

    Query(Client search, const ConnectionLink& connection, Callbacks callbacks)
        : FeatureBody(kj::mv(search), connection),
          callbacks_(kj::mv(callbacks)),
          enrolment_(connection.enrol([this] { callbacks_ = nullptr; })) {}

    Callbacks& callbacks() { return callbacks_; }

private:
    Callbacks callbacks_;
    ConnectionLink::Enrolment enrolment_;
};

// Served to the server as the search's OnEvent: each call becomes an event value handed to
// the caller's object. What the conversion or the caller throws fails that call alone.
class OnEvent final : public gen::search_in_memory::OnEvent::Server {
public:
    explicit OnEvent(std::unique_ptr<search_in_memory::OnEvent> receiver) : receiver_(std::move(receiver)) {}

protected:
    kj::Promise<void> onNew(OnNewContext context) override;
    kj::Promise<void> onFirstAccess(OnFirstAccessContext context) override;
    kj::Promise<void> onAccess(OnAccessContext context) override;
    kj::Promise<void> onDeletion(OnDeletionContext context) override;

private:
    std::unique_ptr<search_in_memory::OnEvent> receiver_;
};

}  // namespace tormo::network::search_in_memory::impl
