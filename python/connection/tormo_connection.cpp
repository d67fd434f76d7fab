#include "python/connection/tormo_connection.h"

#include <unistd.h>

#include <atomic>
#include <stdexcept>

#include "python/connection/signal_poll.h"

namespace tormo::python {

namespace {

// A number of its own for each thread, never given again: a thread identifier may be
// reused by a thread started after the first one ended.
std::uint64_t current_thread_number() {
    static std::atomic<std::uint64_t> next_number{1};
    thread_local const std::uint64_t number = next_number.fetch_add(1, std::memory_order_relaxed);
    return number;
}

}  // namespace

bool TormoConnection::on_owner_thread() const {
    return ::getpid() == owner_process_ && current_thread_number() == owner_thread_;
}

TormoConnection::TormoConnection() : TormoConnection(default_host, default_port) {}

TormoConnection::TormoConnection(const std::string& host, unsigned short port, bool release_gil)
    : members_(std::make_unique<Members>()),
      owner_process_(::getpid()),
      owner_thread_(current_thread_number()),
      releases_gil_(release_gil) {
    // Every wait of the connection, its opening included, ends at Ctrl-C.
    poll_signals_while_waiting();
    const WaitsGiveUpTheLock waits(release_gil);
    members_->client.connect(host.c_str(), port);
    if (!members_->client.ping()) throw std::runtime_error("Could not establish the connection to the server");
    fetch_features();
}

TormoConnection::~TormoConnection() {
    if (!on_owner_thread() && members_->client.is_connected()) {
        // Closing would run another thread's (or process's) event loop; the connection is
        // leaked instead.
        static_cast<void>(members_.release());
        return;
    }
    disconnect();
}

// Each feature is asked for once, in this order, and kept only when the server offers it;
// the trace is the one every server must offer.
void TormoConnection::fetch_features() {
    auto& client = members_->client;
    members_->memory_history_view = client.memory_history_view();
    // A trace server costs one question about its kind, any other two.
    if (client.is_trace_server()) {
        members_->trace_debugger = client.trace_debugger();
    } else if (client.is_vmi_server()) {
        members_->vmi_debugger = client.vmi_debugger();
    }
    members_->trace.emplace(client.trace());
    members_->prototypes = client.prototypes();
    members_->ossi = client.ossi();
    members_->stack_events = client.stack_events();
}

// Every capability is released before the connection closes.
void TormoConnection::disconnect() {
    members_->search_requests.clear();
    members_->memory_history_view.reset();
    members_->trace_debugger.reset();
    members_->vmi_debugger.reset();
    members_->trace.reset();
    members_->prototypes.reset();
    members_->ossi.reset();
    members_->stack_events.reset();
    members_->memory_history_queries.clear();
    members_->filter_queries.clear();
    members_->stack_events_iterators.clear();
    members_->client.disconnect();
}

void TormoConnection::check_owner_thread() const {
    if (::getpid() != owner_process_) throw std::runtime_error(network::other_process);
    if (current_thread_number() != owner_thread_) {
        throw std::runtime_error(
            "This connection belongs to the thread that created it and cannot be used from another thread");
    }
}

network::CapnpClient& TormoConnection::connected_client(const char* not_connected_message) {
    if (!members_->client.is_connected()) throw std::runtime_error(not_connected_message);
    return members_->client;
}

void TormoConnection::check_not_advancing() const {
    if (advancing_) {
        throw std::runtime_error(
            "This connection is advancing a search in memory: its callbacks cannot use the connection");
    }
    if (signal_handlers_running()) {
        throw std::runtime_error("A signal handler cannot use a connection while a call of its thread waits");
    }
}

}  // namespace tormo::python
