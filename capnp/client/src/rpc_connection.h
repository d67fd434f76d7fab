#pragma once
// The two-party RPC connection of a client, as Cap'n Proto's EzRpcClient sets one up, but
// reading incoming messages through a RecyclingMessageStream.
//
// KJ runs one event loop per thread: the connections opened on a thread share one, which goes
// with the last of them. A thread running an event loop of its own (an EzRpcClient's, say)
// cannot open a connection meanwhile. A process made by fork() closes its copies of the
// descriptors of the loops and connections it inherited, and leaves them to its parent
// otherwise untouched (forks.h): its first connection makes a loop of its own, and an
// inherited connection destroyed there closes nothing. The connection's waits, opening
// included, go through interruptible_wait (wait.h): an interrupted opening leaves nothing open.

#include <memory>
#include <optional>

#include <capnp/capability.h>
#include <capnp/message.h>
#include <capnp/rpc-twoparty.h>
#include <capnp/rpc.h>
#include <kj/async-io.h>
#include <kj/timer.h>

#include "capnp/client/src/forks.h"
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
    ~RpcConnection();

    kj::WaitScope& wait_scope();
    kj::AsyncIoProvider& io_provider();

    // The server's bootstrap capability, as the interface the caller knows it to be.
    template <class Interface>
    typename Interface::Client bootstrap() {
        return bootstrap_capability().castAs<Interface>();
    }

    // The event loop of a thread, shared by its connections.
    struct Loop;

private:
    capnp::Capability::Client bootstrap_capability();

    struct Parts {
        Parts(const char* host, unsigned int port, capnp::ReaderOptions options);

        std::shared_ptr<Loop> loop;
        kj::Own<kj::AsyncIoStream> socket;
        // Forgotten before the socket closes.
        std::optional<forks::ClosedInChild> socket_closed_in_child;
        RecyclingMessageStream messages;
        capnp::TwoPartyVatNetwork network;
        capnp::RpcSystem<capnp::rpc::twoparty::VatId> rpc;
    };

    // Kept, not destroyed, by a process made by fork() after the connection was.
    std::unique_ptr<Parts> parts_;
    unsigned made_after_forks_;
};

}  // namespace tormo::network
