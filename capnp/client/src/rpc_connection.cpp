#include "capnp/client/src/rpc_connection.h"

#include "capnp/client/src/wait.h"

namespace tormo::network {

namespace {

// The event loop of the calling thread while a connection is open on it.
thread_local std::weak_ptr<kj::AsyncIoContext> current_io;

// The event loop of the calling thread, made by the first connection opened on it.
std::shared_ptr<kj::AsyncIoContext> thread_io() {
    if (auto shared = current_io.lock()) return shared;
    auto made = std::make_shared<kj::AsyncIoContext>(kj::setupAsyncIo());
    current_io = made;
    return made;
}

kj::Own<kj::AsyncIoStream> open_socket(kj::AsyncIoContext& io, const char* host, unsigned int port) {
    auto address = interruptible_wait(io.provider->getNetwork().parseAddress(host, port), io.waitScope);
    return interruptible_wait(address->connect(), io.waitScope);
}

}  // namespace

kj::Timer* thread_timer() {
    const auto io = current_io.lock();
    return io == nullptr ? nullptr : &io->provider->getTimer();
}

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
