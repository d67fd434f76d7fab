#include "capnp/client/src/wait.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "capnp/client/src/forks.h"
#include "capnp/client/src/rpc_connection.h"

namespace tormo::network {

namespace {

// What the RPC library puts before the message of a standard exception thrown by a server
// method: "remote exception: " from the RPC layer, "std::exception: " from the event library.
constexpr std::string_view server_failure_prefix = "remote exception: std::exception: ";

// Often enough that an interruption ends a wait within about a tenth of a second.
constexpr kj::Duration poll_interval = 50 * kj::MILLISECONDS;

thread_local InterruptionPoll thread_poll = nullptr;
thread_local LockRelease thread_release;

// Ends the wait of the thread that forked, in the child: the wait's current turn resolves.
thread_local kj::PromiseFulfiller<void>* ends_in_child = nullptr;

// A wait's way to be ended in a child, for the duration of one turn of the wait; a wait that
// a signal handler starts during the poll of another has its own.
class EndsInChild {
public:
    explicit EndsInChild(kj::PromiseFulfiller<void>& fulfiller) : outer_(std::exchange(ends_in_child, &fulfiller)) {}
    EndsInChild(const EndsInChild&) = delete;
    EndsInChild& operator=(const EndsInChild&) = delete;
    ~EndsInChild() { ends_in_child = outer_; }

private:
    kj::PromiseFulfiller<void>* outer_;
};

}  // namespace

void set_interruption_poll(InterruptionPoll poll) noexcept { thread_poll = poll; }

LockRelease set_lock_release(LockRelease release) noexcept { return std::exchange(thread_release, release); }

LockGivenUp::LockGivenUp() noexcept
    : release_(thread_release), token_(release_.give_up ? release_.give_up() : nullptr) {}

LockGivenUp::~LockGivenUp() {
    if (release_.give_up) release_.take_back(token_);
}

void exception_handler(kj::Exception&& failure) {
    const kj::StringPtr description = failure.getDescription();
    std::string_view text(description.begin(), description.size());
    if (failure.getType() == kj::Exception::Type::DISCONNECTED) throw ConnectionError(std::string(text));
    if (text.starts_with(server_failure_prefix)) text.remove_prefix(server_failure_prefix.size());
    throw RpcFailure(std::string(text));
}

namespace detail {

void end_wait_in_child() noexcept {
    if (ends_in_child != nullptr) ends_in_child->fulfill();
}

// Each turn waits for the answer, the poll's interval when the thread has a poll, or the end
// in a child, which resolves first of the three: the fork's handler arms it from inside the
// callback that forked, ahead of whatever the rest of that callback's turn queues. The poll
// runs between two turns, never inside one of the loop's callbacks: whatever it runs may wait
// in turn.
std::exception_ptr wait_watched(kj::ForkedPromise<void>& settled, kj::WaitScope& scope) {
    const unsigned forks = forks::behind();
    const InterruptionPoll poll = thread_poll;
    kj::Timer* const timer = poll == nullptr ? nullptr : thread_timer();
    const auto in_child = [forks] {
        return forks::behind() == forks ? nullptr : std::make_exception_ptr(std::runtime_error(other_process));
    };
    for (;;) {
        bool done = false;
        auto answer = settled.addBranch().then([&done]() { done = true; });
        if (timer != nullptr) answer = kj::mv(answer).exclusiveJoin(timer->afterDelay(poll_interval));
        auto child = kj::newPromiseAndFulfiller<void>();
        const EndsInChild ends(*child.fulfiller);
        {
            const LockGivenUp released;
            kj::mv(child.promise).exclusiveJoin(kj::mv(answer)).wait(scope);
        }
        if (auto ended = in_child()) return ended;
        if (done) return nullptr;
        if (timer == nullptr) continue;
        try {
            poll();
        } catch (...) {
            return std::current_exception();
        }
        if (auto ended = in_child()) return ended;
    }
}

}  // namespace detail

}  // namespace tormo::network
