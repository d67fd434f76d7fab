#pragma once
// The two-party RPC connection of a client, as Cap'n Proto's EzRpcClient sets one up, but
// reading incoming messages through a RecyclingMessageStream.
//
// KJ runs one event loop per thread: the connections opened on a thread share one, which goes
// with the last of them. A thread running an event loop of its own (an EzRpcClient's, say)
// cannot open a connection meanwhile. A process made by fork() leaves the loop it inherited
// to its parent, untouched: its first connection makes a loop of its own. The connection's
// waits, opening included, go through interruptible_wait (wait.h): an interrupted opening
// leaves nothing open.

#include <memory>

#include <capnp/capability.h>
#include <capnp/message.h>
#include <capnp/rpc-twoparty.h>
#include <capnp/rpc.h>
#include <kj/async-io.h>
#include <kj/timer.h>

#include "capnp/client/src/recycling_message_stream.h"

namespace tormo::network {

// The timer of the event loop that the connections of the calling thread share; null while
// none is open on it.
kj::Timer* thread_timer();

class RpcConnection {
public:
    // Connects to host (a name or an address, as the RPC library parses it) on port, waiting:
    // a host that cannot be resolved or reached throws the RPC library's kj::Exception.
    RpcConnection(const char* host, unsigned int port, capnp::ReaderOptions options);
    RpcConnection(const RpcConnection&) = delete;
    RpcConnection& operator=(const RpcConnection&) = delete;

    kj::WaitScope& wait_scope() { return io_->waitScope; }
    kj::AsyncIoProvider& io_provider() { return *io_->provider; }

    // The server's bootstrap capability, as the interface the caller knows it to be.
    template <class Interface>
    typename Interface::Client bootstrap() {
        return bootstrap_capability().castAs<Interface>();
    }

private:
    capnp::Capability::Client bootstrap_capability();

    std::shared_ptr<kj::AsyncIoContext> io_;
    kj::Own<kj::AsyncIoStream> socket_;
    RecyclingMessageStream messages_;
    capnp::TwoPartyVatNetwork network_;
    capnp::RpcSystem<capnp::rpc::twoparty::VatId> rpc_;
};

}  // namespace tormo::network
