#pragma once
// What a paged fetch was handed by the server and has not delivered yet. The server's cursor
// moves with every answer, so whatever ends a call early (an interrupt, a failed batch) leaves
// the items received and the requests still in flight here, for the next call to deliver
// first.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <utility>
#include <vector>

#include <capnp/capability.h>

#include "capnp/client/src/feature.h"
#include "capnp/client/src/kept_answer.h"

namespace tormo::network {

template <class Item, class Results>
class KeptPages {
public:
    struct Batch {
        std::uint64_t asked;
        KeptAnswer<capnp::Response<Results>> answer;
    };

    // Answers hold on to the connection as capabilities do: the requests go when it closes.
    explicit KeptPages(const ConnectionLink& connection) : release_(connection.enrol([this] { in_flight.clear(); })) {}
    KeptPages(const KeptPages&) = delete;
    KeptPages& operator=(const KeptPages&) = delete;

    // Hands out the first `n` items received and keeps the rest.
    std::vector<Item> take_first(std::size_t n) {
        if (received.size() <= n) return std::exchange(received, {});
        const auto delivered_end = received.begin() + static_cast<std::ptrdiff_t>(n);
        std::vector<Item> delivered(std::make_move_iterator(received.begin()), std::make_move_iterator(delivered_end));
        received.erase(received.begin(), delivered_end);
        return delivered;
    }

    // The items of the answers read, in order; then the requests in flight, in the order asked.
    std::vector<Item> received;
    std::deque<Batch> in_flight;

private:
    ConnectionLink::Enrolment release_;
};

}  // namespace tormo::network
