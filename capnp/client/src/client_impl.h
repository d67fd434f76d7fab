#pragma once
// The state of one open connection, private to the network client: the feature clients
// and the classic-service path reach the server's capabilities through it.
//
// Members are built in declaration order and released in reverse: the RPC client (which
// closes the connection) goes after every capability taken from it.

#include <cstdint>
#include <string>

#include <capnp/ez-rpc.h>
#include <kj/common.h>

#include "bookmark.capnp.h"
#include "classic_ns.capnp.h"
#include "debugger.capnp.h"
#include "session.capnp.h"
#include "tormo.capnp.h"

namespace tormo::network {

class CapnpClientImpl {
public:
    // Opens the connection and fetches what it keeps: NetworkService and Sessions by
    // pipelining (no wait), then the debugger answer and the bookmarks capability, each
    // waited for directly. The first wait is where an unknown host, a refused connection
    // or a failing server shows, as the RPC library's kj::Exception.
    CapnpClientImpl(const char* host, unsigned int port);
    CapnpClientImpl(const CapnpClientImpl&) = delete;
    CapnpClientImpl& operator=(const CapnpClientImpl&) = delete;

    kj::WaitScope& wait_scope() { return rpc.getWaitScope(); }

    const std::string host;
    const std::uint32_t port;
    capnp::EzRpcClient rpc;
    gen::TormoServer::Client bootstrap;
    gen::NetworkService::Client classic_services;
    gen::Sessions::Client sessions;
    // Empty when the server offers no bookmarks.
    kj::Maybe<gen::Bookmarks::Client> bookmarks;
    // The whole answer of TormoServer.debugger, kept for the life of the connection.
    capnp::Response<gen::TormoServer::DebuggerResults> debugger_answer;
};

}  // namespace tormo::network
