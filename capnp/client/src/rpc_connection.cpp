#include "capnp/client/src/rpc_connection.h"

#include <utility>
#include <vector>

#include "capnp/client/src/wait.h"

namespace tormo::network {

// Its descriptors are forgotten before they close.
struct RpcConnection::Loop {
    explicit Loop(kj::AsyncIoContext&& made) : io(kj::mv(made)) {}

    kj::AsyncIoContext io;
    // Found through the first connection's socket.
    std::optional<forks::ClosedInChild> closed_in_child;
};

namespace {

using Loop = RpcConnection::Loop;

struct ThreadLoop {
    std::weak_ptr<Loop> loop;
    unsigned made_after_forks = 0;
};

// The event loop of the calling thread while a connection is open on it.
thread_local ThreadLoop current_loop;

// Keeps a loop inherited through fork() for the rest of the process, releasing only the
// thread's claim on it: KJ lets a thread run one event loop, which the loop's wait scope holds
// until it ends. Nothing else of the loop runs (forks.h); the inherited connections that hold
// it keep it too.
void leave_to_the_parent(std::shared_ptr<Loop> inherited) {
    static auto* const kept = new std::vector<std::shared_ptr<Loop>>();
    inherited->io.waitScope.~WaitScope();
    kept->push_back(std::move(inherited));
}

// The calling thread's loop when a connection of this process is open on it; null otherwise.
std::shared_ptr<Loop> live_thread_loop() {
    auto loop = current_loop.loop.lock();
    if (loop == nullptr || current_loop.made_after_forks == forks::behind()) return loop;
    current_loop = {};
    leave_to_the_parent(std::move(loop));
    return nullptr;
}

// The event loop of the calling thread, made by the first connection opened on it.
std::shared_ptr<Loop> thread_loop() {
    if (auto live = live_thread_loop()) return live;
    auto made = std::make_shared<Loop>(kj::setupAsyncIo());
    current_loop = {made, forks::behind()};
    return made;
}

kj::Own<kj::AsyncIoStream> open_socket(kj::AsyncIoContext& io, const char* host, unsigned int port) {
    auto address = interruptible_wait(io.provider->getNetwork().parseAddress(host, port), io.waitScope);
    return interruptible_wait(address->connect(), io.waitScope);
}

std::vector<int> descriptor_of(const kj::AsyncIoStream& socket) {
    KJ_IF_MAYBE (descriptor, socket.getFd()) {
        return {*descriptor};
    }
    return {};
}

}  // namespace

kj::Timer* thread_timer() {
    const auto loop = live_thread_loop();
    return loop == nullptr ? nullptr : &loop->io.provider->getTimer();
}

RpcConnection::Parts::Parts(const char* host, unsigned int port, capnp::ReaderOptions options)
    : loop(thread_loop()),
      socket(open_socket(loop->io, host, port)),
      socket_closed_in_child(std::in_place, descriptor_of(*socket)),
      messages(*socket),
      network(messages, capnp::rpc::twoparty::Side::CLIENT, options),
      rpc(capnp::makeRpcClient(network)) {
    if (!loop->closed_in_child) {
        KJ_IF_MAYBE (descriptor, socket->getFd()) {
            loop->closed_in_child.emplace(forks::loop_descriptors(*descriptor));
        }
    }
}

RpcConnection::RpcConnection(const char* host, unsigned int port, capnp::ReaderOptions options)
    : parts_(std::make_unique<Parts>(host, port, options)), made_after_forks_(forks::behind()) {}

RpcConnection::~RpcConnection() {
    // In a child the descriptor numbers may be the child's own files by now.
    if (made_after_forks_ != forks::behind()) static_cast<void>(parts_.release());
}

kj::WaitScope& RpcConnection::wait_scope() { return parts_->loop->io.waitScope; }

kj::AsyncIoProvider& RpcConnection::io_provider() { return *parts_->loop->io.provider; }

capnp::Capability::Client RpcConnection::bootstrap_capability() {
    capnp::MallocMessageBuilder message(8);
    auto server = message.initRoot<capnp::rpc::twoparty::VatId>();
    server.setSide(capnp::rpc::twoparty::Side::SERVER);
    return parts_->rpc.bootstrap(server);
}

}  // namespace tormo::network
