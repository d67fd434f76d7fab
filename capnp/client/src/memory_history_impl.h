#pragma once
// The bodies of the memory-history client, for the accessor that makes the view.

#include <cstdint>
#include <deque>
#include <vector>

#include "memory_history.capnp.h"

#include "capnp/client/src/feature.h"
#include "capnp/client/src/kept_answer.h"
#include "capnp/client/src/memory_history.h"

namespace tormo::network::memhist::impl {

class MemoryHistoryView final : public FeatureBody<gen::memhist::MemoryHistoryView> {
public:
    using FeatureBody::FeatureBody;
};

// Besides its capability, a query holds what next_n has been handed by the server but not
// yet delivered: the accesses of the batches already answered, then the batches still in
// flight, in the order asked. Whatever ends a next_n early leaves them here for the next.
class Query final : public FeatureBody<gen::memhist::Query> {
public:
    struct Batch {
        std::uint64_t asked;
        KeptAnswer<gen::memhist::Query::NextNResults> answer;
    };

    Query(Client client, ConnectionLink connection)
        : FeatureBody(kj::mv(client), std::move(connection)),
          release_batches_(this->connection().enrol([this] { in_flight.clear(); })) {}

    std::vector<MemoryAccess> received;
    std::deque<Batch> in_flight;

private:
    // Answers hold on to the connection as capabilities do.
    ConnectionLink::Enrolment release_batches_;
};

}  // namespace tormo::network::memhist::impl
