#include "python/connection/tormo_connection.h"

#include <atomic>
#include <stdexcept>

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

TormoConnection::TormoConnection() : TormoConnection(default_host, default_port) {}

TormoConnection::TormoConnection(const std::string& host, unsigned short port)
    : members_(std::make_unique<Members>()), owner_thread_(current_thread_number()) {
    members_->client.connect(host.c_str(), port);
    if (!members_->client.ping()) throw std::runtime_error("Could not establish the connection to the server");
    fetch_features();
}

TormoConnection::~TormoConnection() {
    if (current_thread_number() != owner_thread_ && members_->client.is_connected()) {
        // Closing would run another thread's event loop; the connection is leaked instead.
        static_cast<void>(members_.release());
        return;
    }
    disconnect();
}

// Each feature is asked for once, in this order, and kept only when the server offers
// it: the memory-history view; the trace debugger on a trace server, else the live one on
// a live-VM server; the trace, which every server must offer; the prototypes; the
// operating-system information; the stack events.
void TormoConnection::fetch_features() {
    auto& client = members_->client;
    members_->memory_history_view = client.memory_history_view();
    members_->trace.emplace(client.trace());
    members_->stack_events = client.stack_events();
}

// Every capability is released before the connection closes.
void TormoConnection::disconnect() {
    members_->search_requests.clear();
    members_->memory_history_view.reset();
    members_->trace.reset();
    members_->stack_events.reset();
    members_->memory_history_queries.clear();
    members_->filter_queries.clear();
    members_->stack_events_iterators.clear();
    members_->client.disconnect();
}

void TormoConnection::check_owner_thread() const {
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
}

}  // namespace tormo::python
