#pragma once
// Waiting for a request's answer: the one wait of the client, which the thread's interruption
// poll can end, and the mapping of RPC failures into the library's exceptions.
//
// A request is waited for in one of three ways: through wait() below (RPC failures become
// ConnectionError or RpcFailure), through interruptible_wait() ("directly": the RPC library's
// kj::Exception reaches the caller as it is), or not at all when a capability is taken from the
// pending answer. Every wait runs the event loop of the calling thread until the answer arrives;
// there is no time-out.
//
// A thread that has an interruption poll (set_interruption_poll) runs it every 50 ms while it
// waits, outside the event loop's callbacks. An exception that the poll throws ends the wait and
// reaches the caller unchanged; the request is cancelled (the server is told, and the connection
// stays usable), unless it is kept in flight by a KeptAnswer (kept_answer.h). A thread without a
// poll, or whose event loop is not the one its connections share (rpc_connection.h), waits
// without one.
//
// A wait that finds itself in a process made by fork() while it waited (a callback it ran, or
// its poll, forked, and this is the child) ends at its loop's next turn, before the loop does
// anything else, with std::runtime_error errors.h's other_process: the loop and the socket are
// the parent's (forks.h). The parent's wait goes on.

#include <exception>
#include <optional>
#include <type_traits>

#include <capnp/capability.h>
#include <kj/async.h>
#include <kj/exception.h>
#include <kj/timer.h>

#include "capnp/client/src/errors.h"

namespace tormo::network {

// Checks whether the wait must end: returns to go on waiting, throws to end it.
using InterruptionPoll = void (*)();

// Sets the poll of the calling thread's waits from now on; null removes it.
void set_interruption_poll(InterruptionPoll poll) noexcept;

// What a thread gives up while its event loop runs and takes back before anything else (the
// poll included): the interpreter lock of a Python thread, so that its other threads run
// meanwhile. give_up returns what take_back needs. Callbacks that the loop runs take back
// what they need themselves.
struct LockRelease {
    void* (*give_up)() = nullptr;
    void (*take_back)(void*) = nullptr;
};

// Sets the release of the calling thread's waits from now on (empty: nothing is given up);
// returns the one it replaces.
LockRelease set_lock_release(LockRelease release) noexcept;

// Gives up what the calling thread's waits give up, for as long as it lives: around every
// wait, and around long work of the client's own between two waits (reading a large answer)
// that touches nothing but the client's values.
class LockGivenUp {
public:
    LockGivenUp() noexcept;
    LockGivenUp(const LockGivenUp&) = delete;
    LockGivenUp& operator=(const LockGivenUp&) = delete;
    ~LockGivenUp();

private:
    LockRelease release_;
    void* token_;
};

// Throws the library's exception for an RPC failure, never returns:
// - a disconnected failure: ConnectionError with the failure's description, whole;
// - a description starting with "remote exception: std::exception: " (what the RPC
//   library makes of a standard exception thrown by a server method): RpcFailure with the
//   server's own message, that prefix removed;
// - anything else: RpcFailure with the description.
// Every byte of the text is kept, zero bytes included; the library's file, line and trace
// are dropped.
[[noreturn]] void exception_handler(kj::Exception&& failure);

namespace detail {

// Runs the event loop until `settled` resolves, its failure thrown as the RPC library's
// exception, and gives nothing; or until the poll throws, or the wait finds itself in a child,
// and gives that exception.
std::exception_ptr wait_watched(kj::ForkedPromise<void>& settled, kj::WaitScope& scope);

// Ends the calling thread's wait, if it waits: called in a child by the fork's handler.
void end_wait_in_child() noexcept;

// Where an answer waits to be taken once it has come.
template <class T>
struct Received {
    std::optional<T> value;
    T take() { return kj::mv(*value); }
};
template <>
struct Received<void> {
    void take() {}
};

// `received` outlives the promise given back: the wait drops that promise before returning.
template <class T>
kj::Promise<void> keep(kj::Promise<T>&& promise, Received<T>& received) {
    if constexpr (std::is_void_v<T>) {
        return kj::mv(promise);
    } else {
        return kj::mv(promise).then([&received](T&& value) { received.value.emplace(kj::mv(value)); });
    }
}

}  // namespace detail

// Waits for a promise's result; an RPC failure reaches the caller as the RPC library's
// kj::Exception. When the poll's exception ends the wait, the promise is dropped, which
// cancels its request (KeptAnswer keeps one in flight instead).
template <class T>
T interruptible_wait(kj::Promise<T>&& promise, kj::WaitScope& scope) {
    detail::Received<T> received;
    auto settled = detail::keep(kj::mv(promise), received).fork();
    if (const auto ended = detail::wait_watched(settled, scope)) std::rethrow_exception(ended);
    return received.take();
}

// Waits for a sent request's answer. An RPC failure is mapped by exception_handler; any
// other exception passes unchanged.
template <class Results>
capnp::Response<Results> wait(capnp::RemotePromise<Results>&& answer, kj::WaitScope& scope) {
    try {
        return interruptible_wait<capnp::Response<Results>>(kj::mv(answer), scope);
    } catch (kj::Exception& failure) {
        exception_handler(kj::mv(failure));
    }
}

}  // namespace tormo::network
