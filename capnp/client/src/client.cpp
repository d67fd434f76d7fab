/*
 * Owns at most one RPC connection and turns requests on it into plain values, feature objects and
 * exceptions. connect() builds a whole CapnpClientImpl, whose constructor opens the socket and
 * fetches the long-lived capabilities, and then swaps it in; destroying that object closes the
 * connection. Operations that send a request first go through connection(), which throws the
 * operation's own text when nothing is held. The feature accessors pass their request to the
 * templates of CapnpClientImpl, which differ in how they wait and in whether they test the answer
 * for a null capability.
 */
#include "capnp/client/src/client.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "capnp/client/src/answer_conversions.h"
#include "capnp/client/src/client_impl.h"
#include "capnp/client/src/debugger_impl.h"
#include "capnp/client/src/filter_impl.h"
#include "capnp/client/src/kj_compat.h"
#include "capnp/client/src/memory_history_impl.h"
#include "capnp/client/src/ossi_impl.h"
#include "capnp/client/src/prototypes_client_impl.h"
#include "capnp/client/src/search_in_memory_impl.h"
#include "capnp/client/src/stack_events_impl.h"
#include "capnp/client/src/trace_impl.h"
#include "capnp/client/src/wait.h"

namespace tormo::network {

// Large answers (memory reads, symbol pages, type descriptions) must not be refused by the
// reader: 1024 times the library's default traversal limit, 64 GiB. It bounds the size of a
// message read; each message is then read under a budget scaled to its own size
// (recycling_message_stream.h).
capnp::ReaderOptions reader_options() {
    capnp::ReaderOptions options;
    // Counted in 8-byte words: 0x200000000 is 2^33 words, and 2^33 * 8 bytes is the 64 GiB above.
    options.traversalLimitInWords = 0x200000000;
    options.nestingLimit = 64;
    return options;
}

namespace {

// The capability of the answer's debugger, whichever kind it is; it is not tested.
std::optional<CapnpClientImpl::KeptDebugger> kept_debugger_of(
    capnp::Response<gen::TormoServer::DebuggerResults> answer) {
    if (!answer.hasResult()) return std::nullopt;
    const auto kept = answer.getResult();
    // The tag is read before a getter is chosen, since a union member may be read only while it is
    // the active one. The kind is stored beside the capability because the capability itself no
    // longer tells which interface it has.
    switch (kept.which()) {
        case gen::Debugger::TRACE: return CapnpClientImpl::KeptDebugger{gen::Debugger::TRACE, kept.getTrace()};
        case gen::Debugger::VMI: return CapnpClientImpl::KeptDebugger{gen::Debugger::VMI, kept.getVmi()};
    }
    // A kind this client does not know offers no debugger it could use.
    return std::nullopt;
}

}  // namespace

// The initializers run in the members' declaration order, so rpc can use host and bootstrap can
// use rpc. The wait for the debugger happens inside this list: if it throws, the destructor body
// does not run, and the members already built are released in reverse order.
CapnpClientImpl::CapnpClientImpl(const char* host_text, unsigned int port_number)
    : host(host_text),
      port(port_number),
      rpc(host.c_str(), port, reader_options()),
      bootstrap(rpc.bootstrap<gen::TormoServer>()),
      // Pipelined: each capability is taken from its pending answer, which is not waited for;
      // the calls queue on the bootstrap capability until the connection is up.
      classic_services(bootstrap.networkServiceRequest().send().getResult()),
      sessions(bootstrap.sessionsRequest().send().getResult()),
      debugger(kept_debugger_of(interruptible_wait(bootstrap.debuggerRequest().send(), rpc.wait_scope()))),
      features(std::make_shared<ConnectionScope>(rpc.wait_scope())) {
    auto answer = interruptible_wait(bootstrap.bookmarksRequest().send(), rpc.wait_scope());
    // A null capability leaves bookmarks empty, which is how a server without that feature is
    // remembered for the life of the connection.
    if (answer.hasResult()) bookmarks = answer.getResult();
}

// Defaulted here rather than in the header, as are the move constructor and the destructor:
// deleting through the unique_ptr needs CapnpClientImpl complete, and the header only declares it.
CapnpClient::CapnpClient() = default;

CapnpClient::CapnpClient(CapnpClient&& other) noexcept = default;

CapnpClient& CapnpClient::operator=(CapnpClient&& other) noexcept {
    // Without this test a self-assignment would move the connection into `previous`, leave impl_
    // null and close the connection at the end of the block.
    if (this != &other) {
        // The held connection closes when `previous` goes, after the other's is taken.
        auto previous = std::exchange(impl_, std::move(other.impl_));
    }
    return *this;
}

CapnpClient::~CapnpClient() = default;

void CapnpClient::connect(const char* host, unsigned int port) {
    // The RPC library keeps only the low 16 bits of a port: 65536 + p would reach port p.
    if (port > 0xffff) throw std::runtime_error("Port number out of range");
    // Built whole before anything changes: a failure leaves the current connection as it was.
    auto opened = std::make_unique<CapnpClientImpl>(host, port);
    // The old connection closes when `previous` leaves scope, so both are open for a moment and
    // impl_ already holds the new one while the old is torn down.
    auto previous = std::exchange(impl_, std::move(opened));
}

// impl_ is null before the destructor of the connection starts, so code reached during the closing
// finds the client not connected. A second call moves a null pointer and does nothing.
void CapnpClient::disconnect() noexcept { auto closing = std::move(impl_); }

bool CapnpClient::is_connected() const noexcept { return impl_ != nullptr; }

void CapnpClient::poll() {
    if (impl_ == nullptr) return;
    kj_compat::poll(impl_->wait_scope(), kj_compat::poll_all_turns);
}

bool CapnpClient::ping() const {
    auto& state = connection(not_connected::ping);
    // The error handler turns a failed call into false, so the wait below does not throw for it.
    // Holding no connection is different: connection() has already thrown by then.
    auto alive = state.bootstrap.pingRequest().send().then(
        [](capnp::Response<gen::TormoServer::PingResults>&&) { return true; }, [](kj::Exception&&) { return false; });
    return interruptible_wait(kj::mv(alive), state.wait_scope());
}

// Asks the server on each call, so testing for both kinds costs two round trips. The tag is
// returned as a bare number: one outside the known kinds equals neither constant, and both tests
// give false.
std::uint16_t CapnpClient::server_kind() const {
    auto& state = connection(not_connected::server_info);
    auto answer = interruptible_wait(state.bootstrap.serverInfoRequest().send(), state.wait_scope());
    // An absent result, or one without a data section, reads as tag 0: a trace server.
    return static_cast<std::uint16_t>(answer.getResult().which());
}

bool CapnpClient::is_trace_server() const { return server_kind() == gen::TormoServer::ServerInfo::TRACE; }

bool CapnpClient::is_vmi_server() const { return server_kind() == gen::TormoServer::ServerInfo::VMI; }

std::string CapnpClient::invoke_service(std::uint16_t service_number, std::string payload) const {
    std::string answer;
    // The bytes are copied because the view dies with the RPC response as soon as call_service()
    // returns.
    call_service(service_number, payload, [&answer](std::string_view bytes) { answer.assign(bytes); });
    return answer;
}

void CapnpClient::call_service(std::uint16_t service_number, std::string_view payload,
                               const std::function<void(std::string_view)>& read_answer) const {
    auto& state = connection(not_connected::call_service);
    auto request = state.classic_services.callRequest();
    request.setServiceId(service_number);
    // The setter copies the bytes into the request message, so payload need not outlive this
    // statement.
    request.setService(kj::arrayPtr(reinterpret_cast<const kj::byte*>(payload.data()), payload.size()));
    const auto response = wait(request.send(), state.wait_scope());
    // Tested after the wait, so a service without a result still reports a lost connection or a
    // server failure.
    if (!read_answer) return;
    const auto answer = response.getResult();
    read_answer(std::string_view(reinterpret_cast<const char*>(answer.begin()), answer.size()));
}

trace::Trace CapnpClient::trace() const {
    auto& state = connection(not_connected::trace);
    auto found = state.feature<trace::Trace, trace::impl::Trace>(
        state.bootstrap.traceRequest(), CapnpClientImpl::Waiting::routine, not_connected::trace);
    // An absent trace is an error here, whereas the optional accessors return empty for the same
    // null answer.
    if (!found) throw std::runtime_error("Could not get trace object. Is the server recent enough?");
    return std::move(*found);
}

std::optional<memhist::MemoryHistoryView> CapnpClient::memory_history_view() const {
    auto& state = connection(not_connected::memory_history);
    return state.feature<memhist::MemoryHistoryView, memhist::impl::MemoryHistoryView>(
        state.bootstrap.memoryHistoryRequest(), CapnpClientImpl::Waiting::direct, not_connected::memory_history);
}

search_in_memory::SearchView CapnpClient::search_view() const {
    auto& state = connection(not_connected::search_in_memory);
    // With no answer at hand there is nothing to test for null, which is why this returns a plain
    // SearchView and not an optional.
    return state.pipelined_feature<search_in_memory::SearchView, search_in_memory::impl::SearchView>(
        state.bootstrap.searchInMemoryRequest(), not_connected::search_in_memory);
}

// Const, yet it gives a mutable reference, because constness does not pass through the unique_ptr;
// const operations need that to run the event loop. The reference is valid until the connection is
// closed.
CapnpClientImpl& CapnpClient::connection(const char* not_connected_message) const {
    if (impl_ == nullptr) throw std::runtime_error(not_connected_message);
    return *impl_;
}

std::optional<debugger::TraceDebugger> CapnpClient::trace_debugger() const {
    // The kind must match before the capability is cast, as castAs does not check the interface.
    // On a connection whose kept debugger is a VMI one, this gives empty.
    return connection(not_connected::debugger)
        .kept_debugger<debugger::TraceDebugger, debugger::impl::TraceDebugger, gen::TraceDebugger>(
            gen::Debugger::TRACE);
}

std::optional<debugger::VmiDebugger> CapnpClient::vmi_debugger() const {
    return connection(not_connected::debugger)
        .kept_debugger<debugger::VmiDebugger, debugger::impl::VmiDebugger, gen::VmiDebugger>(gen::Debugger::VMI);
}

std::optional<ossi::Ossi> CapnpClient::ossi() const {
    auto& state = connection(not_connected::ossi);
    return state.feature<ossi::Ossi, ossi::impl::Ossi>(state.bootstrap.ossiRequest(), CapnpClientImpl::Waiting::direct,
                                                       not_connected::ossi);
}

std::optional<prototypes::Prototypes> CapnpClient::prototypes() const {
    auto& state = connection(not_connected::prototypes);
    return state.feature<prototypes::Prototypes, prototypes::impl::Prototypes>(
        state.bootstrap.prototypesRequest(), CapnpClientImpl::Waiting::direct, not_connected::prototypes);
}

std::optional<stack_events::StackEvents> CapnpClient::stack_events() const {
    auto& state = connection(not_connected::stack_events);
    return state.feature<stack_events::StackEvents, stack_events::impl::StackEvents>(
        state.bootstrap.stackEventsRequest(), CapnpClientImpl::Waiting::routine, not_connected::stack_events);
}

std::optional<stack_events::CallTree> CapnpClient::call_tree() const {
    auto& state = connection(not_connected::call_tree);
    // Two round trips, the second made only when the first answer holds a capability. Both wait
    // directly, so a lost connection shows as the RPC library's exception, while stack_events()
    // reports it for the same first request as ConnectionError.
    return state.nested_feature<stack_events::CallTree, stack_events::impl::CallTree>(
        state.bootstrap.stackEventsRequest(),
        [&state](gen::StackEvents::Client stack_events) {
            return interruptible_wait(stack_events.calltreeRequest().send(), state.wait_scope()).getCalltree();
        },
        not_connected::call_tree);
}

std::optional<filter::FilterView> CapnpClient::default_filter_view() const {
    auto& state = connection(not_connected::filters);
    // The lambda may hold state by reference because nested_feature() calls it before returning
    // and does not keep it.
    return state.nested_feature<filter::FilterView, filter::impl::FilterView>(
        state.bootstrap.filtersRequest(),
        [&state](gen::filter::Filters::Client filters) {
            return interruptible_wait(filters.allRequest().send(), state.wait_scope()).getView();
        },
        not_connected::filters);
}

}  // namespace tormo::network
