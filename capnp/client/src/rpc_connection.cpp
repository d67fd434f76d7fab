#include "capnp/client/src/rpc_connection.h"

#include <pthread.h>

#include <atomic>
#include <system_error>
#include <vector>

#include "capnp/client/src/wait.h"

namespace tormo::network {

namespace {

// fork() copies the calling thread into the child with its thread-local state: the event loop
// of that thread's connections comes along, and its epoll instance and sockets are the very
// kernel objects the parent still uses. A child that ran that loop would take the parent's
// events (and the parent the child's), and one that closed it would unregister the parent's
// sockets. So a loop made before a fork is left alone in the child, whose first connection
// makes one of its own. Forks are counted in the child; a loop remembers the count it was
// made at.
std::atomic<unsigned> forks_behind{0};

void count_fork_in_child() { forks_behind.fetch_add(1, std::memory_order_relaxed); }

struct ThreadLoop {
    std::weak_ptr<kj::AsyncIoContext> io;
    unsigned made_after_forks = 0;
};

// The event loop of the calling thread while a connection is open on it.
thread_local ThreadLoop current_loop;

// Keeps a loop inherited through fork() for the rest of the process, releasing only the
// thread's claim on it: KJ lets a thread run one event loop, which the loop's wait scope holds
// until it ends. Nothing else of the loop runs: its destruction would unregister the parent's
// descriptors from the epoll instance both processes share. The inherited connections that
// hold it are never closed in the child either (tormo_connection leaks them).
void leave_to_the_parent(std::shared_ptr<kj::AsyncIoContext> inherited) {
    static auto* const kept = new std::vector<std::shared_ptr<kj::AsyncIoContext>>();
    inherited->waitScope.~WaitScope();
    kept->push_back(std::move(inherited));
}

// The calling thread's loop when a connection of this process is open on it; null otherwise.
std::shared_ptr<kj::AsyncIoContext> live_thread_io() {
    auto io = current_loop.io.lock();
    if (io == nullptr || current_loop.made_after_forks == forks_behind.load(std::memory_order_relaxed)) return io;
    current_loop = {};
    leave_to_the_parent(std::move(io));
    return nullptr;
}

// The event loop of the calling thread, made by the first connection opened on it.
std::shared_ptr<kj::AsyncIoContext> thread_io() {
    static const int counting_forks = ::pthread_atfork(nullptr, nullptr, count_fork_in_child);
    if (counting_forks != 0) throw std::system_error(counting_forks, std::generic_category(), "pthread_atfork");
    if (auto live = live_thread_io()) return live;
    auto made = std::make_shared<kj::AsyncIoContext>(kj::setupAsyncIo());
    current_loop = {made, forks_behind.load(std::memory_order_relaxed)};
    return made;
}

kj::Own<kj::AsyncIoStream> open_socket(kj::AsyncIoContext& io, const char* host, unsigned int port) {
    auto address = interruptible_wait(io.provider->getNetwork().parseAddress(host, port), io.waitScope);
    return interruptible_wait(address->connect(), io.waitScope);
}

}  // namespace

kj::Timer* thread_timer() {
    const auto io = live_thread_io();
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
