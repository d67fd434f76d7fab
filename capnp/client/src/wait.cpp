#include "capnp/client/src/wait.h"

#include <string>
#include <string_view>

#include "capnp/client/src/rpc_connection.h"

namespace tormo::network {

namespace {

// What the RPC library puts before the message of a standard exception thrown by a server
// method: "remote exception: " from the RPC layer, "std::exception: " from the event library.
constexpr std::string_view server_failure_prefix = "remote exception: std::exception: ";

// Often enough that an interruption ends a wait within about a tenth of a second.
constexpr kj::Duration poll_interval = 50 * kj::MILLISECONDS;

thread_local InterruptionPoll thread_poll = nullptr;

}  // namespace

void set_interruption_poll(InterruptionPoll poll) noexcept { thread_poll = poll; }

void exception_handler(kj::Exception&& failure) {
    const kj::StringPtr description = failure.getDescription();
    std::string_view text(description.begin(), description.size());
    if (failure.getType() == kj::Exception::Type::DISCONNECTED) throw ConnectionError(std::string(text));
    if (text.starts_with(server_failure_prefix)) text.remove_prefix(server_failure_prefix.size());
    throw RpcFailure(std::string(text));
}

namespace detail {

kj::Timer* interruption_timer() { return thread_poll == nullptr ? nullptr : thread_timer(); }

// The poll runs between two waits of the loop, never inside one of its callbacks: whatever it
// runs may wait in turn.
std::exception_ptr wait_polling(kj::ForkedPromise<void>& settled, kj::Timer& timer, kj::WaitScope& scope) {
    const InterruptionPoll poll = thread_poll;
    for (;;) {
        bool done = false;
        settled.addBranch().then([&done]() { done = true; }).exclusiveJoin(timer.afterDelay(poll_interval)).wait(scope);
        if (done) return nullptr;
        try {
            poll();
        } catch (...) {
            return std::current_exception();
        }
    }
}

}  // namespace detail

}  // namespace tormo::network
