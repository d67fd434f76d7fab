#pragma once
// Waiting for a request's answer with the failure mapped into the library's exceptions.
//
// A request is waited for in one of three ways: through wait() below (RPC failures become
// ConnectionError or RpcFailure), directly with kj::Promise::wait (the RPC
// library's kj::Exception reaches the caller as it is), or not at all when a capability is
// taken from the pending answer. Every wait runs the connection's event loop on the calling
// thread until the answer arrives; there is no time-out.

#include <capnp/capability.h>
#include <kj/async.h>
#include <kj/exception.h>

#include "capnp/client/src/errors.h"

namespace tormo::network {

// Throws the library's exception for an RPC failure, never returns:
// - a disconnected failure: ConnectionError with the failure's description, whole;
// - a description starting with "remote exception: std::exception: " (what the RPC
//   library makes of a standard exception thrown by a server method): RpcFailure with the
//   server's own message, that prefix removed;
// - anything else: RpcFailure with the description.
// Every byte of the text is kept, zero bytes included; the library's file, line and trace
// are dropped.
[[noreturn]] void exception_handler(kj::Exception&& failure);

// Waits for a sent request's answer. An RPC failure is mapped by exception_handler; any
// other exception passes unchanged.
template <class Results>
capnp::Response<Results> wait(capnp::RemotePromise<Results>&& answer, kj::WaitScope& scope) {
    try {
        return answer.wait(scope);
    } catch (kj::Exception& failure) {
        exception_handler(kj::mv(failure));
    }
}

}  // namespace tormo::network
