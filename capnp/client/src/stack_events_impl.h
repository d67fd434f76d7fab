#pragma once
// The bodies of the stack-events clients, for the accessors that make them.

#include <utility>

#include "stack_events.capnp.h"
#include "stack_events/calltree.capnp.h"
#include "stack_events/events_iterator.capnp.h"

#include "capnp/client/src/feature.h"
#include "capnp/client/src/kept_pages.h"
#include "capnp/client/src/stack_events.h"

namespace tormo::network::stack_events::impl {

class StackEvents final : public FeatureBody<gen::StackEvents> {
public:
    using FeatureBody::FeatureBody;
};

// Besides its capability, an iterator keeps what an events call was handed and did not
// deliver.
class EventsIterator final : public FeatureBody<gen::stack_events::EventsIterator> {
public:
    EventsIterator(Client client, ConnectionLink connection)
        : FeatureBody(kj::mv(client), std::move(connection)), kept(this->connection()) {}

    KeptPages<Event, gen::stack_events::EventsIterator::EventsResults> kept;
};

class CallTree final : public FeatureBody<gen::stack_events::CallTree> {
public:
    using FeatureBody::FeatureBody;
};

}  // namespace tormo::network::stack_events::impl
