#pragma once
// The state of one open connection, private to the network client: the feature clients
// and the classic-service path reach the server's capabilities through it.
//
// Members are built in declaration order and released in reverse: the RPC client (which
// closes the connection) goes after every capability taken from it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <kj/common.h>

#include "bookmark.capnp.h"
#include "classic_ns.capnp.h"
#include "debugger.capnp.h"
#include "session.capnp.h"
#include "tormo.capnp.h"

#include "capnp/client/src/feature.h"
#include "capnp/client/src/notification_thread.h"
#include "capnp/client/src/rpc_connection.h"
#include "capnp/client/src/wait.h"

namespace tormo::network {

class CapnpClientImpl {
public:
    // Opens the connection and fetches what it keeps: NetworkService and Sessions by
    // pipelining (no wait), then the debugger answer and the bookmarks capability, each
    // waited for directly. An unknown host or a refused connection shows as the socket
    // opens, a failing server at the first wait, each as the RPC library's kj::Exception.
    CapnpClientImpl(const char* host, unsigned int port);
    // The notification thread stops first; then feature objects still held drop their
    // capabilities before the RPC client goes.
    ~CapnpClientImpl() {
        notifications.stop(wait_scope());
        features->close();
    }
    CapnpClientImpl(const CapnpClientImpl&) = delete;
    CapnpClientImpl& operator=(const CapnpClientImpl&) = delete;

    kj::WaitScope& wait_scope() { return rpc.wait_scope(); }

    // How a feature accessor waits for TormoServer's answer.
    enum class Waiting { routine, direct };

    // The accessor pattern: sends `request` (built on the bootstrap capability), waits through
    // wait() or directly, and gives the feature object over the answer's capability, or
    // nothing when the server answers a null one.
    template <class Handle, class Body, class Request>
    std::optional<Handle> feature(Request request, Waiting waiting, const char* not_connected_message) {
        auto answer = waiting == Waiting::routine ? wait(request.send(), wait_scope())
                                                  : interruptible_wait(request.send(), wait_scope());
        if (!answer.hasResult()) return std::nullopt;
        return Handle(std::make_unique<Body>(answer.getResult(), link(not_connected_message)));
    }

    // A pipelined feature: the capability is taken from the pending answer, which is not
    // waited for; a failure shows at the first waited request on it.
    template <class Handle, class Body, class Request>
    Handle pipelined_feature(Request request, const char* not_connected_message) {
        return Handle(std::make_unique<Body>(request.send().getResult(), link(not_connected_message)));
    }

    // A feature one request further: TormoServer's answer, waited for directly, gives nothing
    // for a null capability; otherwise `take` waits for the capability the feature object
    // holds, which is not tested.
    template <class Handle, class Body, class Request, class Take>
    std::optional<Handle> nested_feature(Request request, Take take, const char* not_connected_message) {
        auto answer = interruptible_wait(request.send(), wait_scope());
        if (!answer.hasResult()) return std::nullopt;
        return Handle(std::make_unique<Body>(take(answer.getResult()), link(not_connected_message)));
    }

    // The debugger kept since the connection opened, when it is of kind `tag`, as `Interface`.
    // Nothing is sent.
    template <class Handle, class Body, class Interface>
    std::optional<Handle> kept_debugger(gen::Debugger::Which tag) {
        if (!debugger || debugger->kind != tag) return std::nullopt;
        return Handle(std::make_unique<Body>(debugger->capability.castAs<Interface>(), link(not_connected::debugger)));
    }

    // The bookmarks capability, or std::runtime_error "Bookmark feature disabled".
    gen::Bookmarks::Client& bookmarks_feature();

    // What a feature object of this connection holds to reach its wait scope while it is open.
    ConnectionLink link(const char* not_connected_message) const { return {features, not_connected_message}; }

    const std::string host;
    const std::uint32_t port;
    RpcConnection rpc;
    gen::TormoServer::Client bootstrap;
    gen::NetworkService::Client classic_services;
    gen::Sessions::Client sessions;
    NotificationThread notifications;
    // Empty when the server offers no bookmarks.
    kj::Maybe<gen::Bookmarks::Client> bookmarks;
    // The debugger of TormoServer.debugger's answer, read off it once: an answer's reads
    // count against its traversal budget (recycling_message_stream.h), so one read again for
    // every request would be refused in the end. Empty when the answer holds none.
    struct KeptDebugger {
        gen::Debugger::Which kind;
        capnp::Capability::Client capability;
    };
    std::optional<KeptDebugger> debugger;
    // What the feature objects made on this connection share with it.
    const std::shared_ptr<ConnectionScope> features;
};

}  // namespace tormo::network
