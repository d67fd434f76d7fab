#pragma once
// A sent request whose answer outlives the waits for it. Waiting consumes a promise, so an
// exception that ends a wait before the answer came (an interrupt, another request's
// failure) would cancel the request although the server may already have acted on it.
// Here the request stays in flight and its answer, or its failure, is kept for the next
// wait.

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include <capnp/capability.h>
#include <kj/async.h>
#include <kj/exception.h>

namespace tormo::network {

template <class T>
class KeptAnswer {
public:
    explicit KeptAnswer(kj::Promise<T>&& sent)
        : outcome_(std::make_shared<Outcome>()), arrived_(arrival(kj::mv(sent), outcome_)) {}

    // Resolves, never fails, once the answer or the failure is there: what a wait waits for
    // (interruptible_wait(kept.arrival(), scope)). Whatever ends that wait earlier drops only
    // this branch and leaves the request in flight.
    kj::Promise<void> arrival() { return arrived_.addBranch(); }

    // After the arrival: the answer, or the request's failure thrown as the RPC library's
    // exception. Either is handed out once.
    T take() {
        if (outcome_->failure) kj::throwFatalException(*std::exchange(outcome_->failure, std::nullopt));
        if (!outcome_->answer) throw std::logic_error("An answer taken before it came, or twice");
        return *std::exchange(outcome_->answer, std::nullopt);
    }

private:
    // Shared with the continuation, which may run during any wait on the connection.
    struct Outcome {
        std::optional<T> answer;
        std::optional<kj::Exception> failure;
    };

    // The fork lets each wait consume a branch of its own while the request stays put.
    static kj::ForkedPromise<void> arrival(kj::Promise<T>&& sent, std::shared_ptr<Outcome> outcome) {
        return kj::mv(sent)
            .then([outcome](T&& answer) { outcome->answer.emplace(kj::mv(answer)); },
                  [outcome](kj::Exception&& failure) { outcome->failure.emplace(kj::mv(failure)); })
            .fork();
    }

    std::shared_ptr<Outcome> outcome_;
    kj::ForkedPromise<void> arrived_;
};

// A sent request keeps the answer it will get.
template <class Results>
KeptAnswer(capnp::RemotePromise<Results>&&) -> KeptAnswer<capnp::Response<Results>>;

}  // namespace tormo::network
