#include "capnp/client/src/rpc_connection.h"

namespace tormo::network {

namespace {

// The event loop of the calling thread, made by the first connection opened on it.
std::shared_ptr<kj::AsyncIoContext> thread_io() {
    thread_local std::weak_ptr<kj::AsyncIoContext> current;
    if (auto shared = current.lock()) return shared;
    auto made = std::make_shared<kj::AsyncIoContext>(kj::setupAsyncIo());
    current = made;
    return made;
}

kj::Own<kj::AsyncIoStream> open_socket(kj::AsyncIoContext& io, const char* host, unsigned int port) {
    auto address = io.provider->getNetwork().parseAddress(host, port).wait(io.waitScope);
    return address->connect().wait(io.waitScope);
}

}  // namespace

RpcConnection::RpcConnection(const char* host, unsigned int port, capnp::ReaderOptions options)
    : io_(thread_io()),
      socket_(open_socket(*io_, host, port)),
      messages_(*socket_),
      network_(messages_, capnp::rpc::twoparty::Side::CLIENT, options),
      rpc_(capnp::makeRpcClient(network_)) {}

capnp::Capability::Client RpcConnection::bootstrap_capability() {
    capnp::MallocMessageBuilder message(8);
    auto server = message.initRoot<capnp::rpc::twoparty::VatId>();
    server.setSide(capnp::rpc::twoparty::Side::SERVER);
    return rpc_.bootstrap(server);
}

}  // namespace tormo::network
