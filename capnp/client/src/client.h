#pragma once
// The connection of the client library to one Tormo server.
//
// A CapnpClient is not connected until connect() succeeds. It opens a Cap'n Proto two-party
// RPC connection, fetches the capabilities kept for the life of the connection, answers
// whether the server is alive and what kind it is, and carries the classic services. Every
// request is waited for on the calling thread, which runs the connection's event loop
// meanwhile, and the thread's interruption poll can end the wait (wait.h); a connection
// belongs to the thread that opened it. The connections of a thread
// share one event loop (rpc_connection.h): a thread that runs an event loop of its own, an
// EzRpcClient's say, cannot connect meanwhile. The generated RPC classes stay behind this
// header: callers see value types and exceptions only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capnp/client/src/bookmarks.h"
#include "capnp/client/src/errors.h"
#include "capnp/client/src/filter.h"
#include "capnp/client/src/memory_history.h"
#include "capnp/client/src/memory_watcher.h"
#include "capnp/client/src/notifications.h"
#include "capnp/client/src/ossi.h"
#include "capnp/client/src/prototypes_client.h"
#include "capnp/client/src/search_in_memory.h"
#include "capnp/client/src/service.h"
#include "capnp/client/src/sessions.h"
#include "capnp/client/src/stack_events.h"
#include "capnp/client/src/trace.h"
#include "capnp/client/src/trace_debugger.h"
#include "capnp/client/src/vmi_debugger.h"

namespace tormo::network {

// The state of one open connection (client_impl.h).
class CapnpClientImpl;

class CapnpClient {
public:
    CapnpClient();
    CapnpClient(CapnpClient&& other) noexcept;
    // Takes other's connection and leaves other not connected, then closes the connection
    // this client held. Assigning a client to itself keeps its connection.
    CapnpClient& operator=(CapnpClient&& other) noexcept;
    CapnpClient(const CapnpClient&) = delete;
    CapnpClient& operator=(const CapnpClient&) = delete;
    ~CapnpClient();

    // Opens a connection to host (a name or an address, as the RPC library parses it) on
    // port and, once it is complete, closes the one held before. A connection that cannot
    // be opened (unknown host, nothing listening, failing server) throws the RPC library's
    // exception and leaves the client as it was; a port above 65535 throws
    // std::runtime_error "Port number out of range" before anything is sent.
    void connect(const char* host, unsigned int port);
    // Closes the connection; nothing happens when there is none.
    void disconnect() noexcept;
    // Whether a connection is held; a lost transport still counts as connected until
    // disconnect(): ping() is the test of the server.
    bool is_connected() const noexcept;
    // Runs the connection's event loop over what is ready, without blocking; does nothing
    // when not connected.
    void poll();

    // True when the server answers a ping; every failure of the call gives false.
    bool ping() const;
    // The kind of server: a recorded trace (also when the answer carries no kind at all)
    // or a live virtual machine. An answer of any other kind is neither. RPC failures reach
    // the caller as the RPC library's exception.
    bool is_trace_server() const;
    bool is_vmi_server() const;

    // Calls classic service S with its arguments, in its declared order, and returns its
    // result (nothing for a service without result, whose answer is dropped unread).
    // Throws ConnectionError when the connection is lost, std::runtime_error with the
    // server's message when the server fails the call, and
    // tormo::util::deserialize_error when the answer does not hold the whole result.
    template <class S, class... Args>
    auto sync_send(Args&&... args) const {
        const std::string payload = serialize_service_call<S>(std::forward<Args>(args)...);
        if constexpr (returns_nothing<S>) {
            call_service(S::number, payload, nullptr);
        } else {
            typename ServiceOutput<S>::type result{};
            call_service(S::number, payload,
                         [&result](std::string_view answer) { read_service_result<S>(answer, result); });
            return result;
        }
    }

    // Sends one classic-service call with its serialized arguments and returns the
    // serialized answer (empty when the server set none).
    std::string invoke_service(std::uint16_t service_number, std::string payload) const;

    // The feature clients. Each call asks the server anew. A feature object may outlive its
    // connection: once the connection closes (disconnect, connect, destruction) it holds no
    // capability and its operations throw the accessor's not-connected text.

    // The debugger the connection was given when it opened, when it is of that kind; no
    // request is sent.
    std::optional<debugger::TraceDebugger> trace_debugger() const;
    std::optional<debugger::VmiDebugger> vmi_debugger() const;
    // Each of these is empty when the server offers no such feature. Failures reach the
    // caller as the RPC library's exception, but for stack_events(), which waits through
    // wait(): ConnectionError or std::runtime_error.
    std::optional<ossi::Ossi> ossi() const;
    std::optional<prototypes::Prototypes> prototypes() const;
    std::optional<stack_events::StackEvents> stack_events() const;
    // The call tree of the stack events; its capability is not tested.
    std::optional<stack_events::CallTree> call_tree() const;
    // The unfiltered view of the trace; its capability is not tested.
    std::optional<filter::FilterView> default_filter_view() const;

    // The recorded trace. Throws "Could not get trace object. Is the server recent enough?"
    // when the server offers none; a lost connection gives ConnectionError.
    trace::Trace trace() const;
    // The unfiltered view of the memory history; empty when the server offers none. RPC
    // failures reach the caller as the RPC library's exception.
    std::optional<memhist::MemoryHistoryView> memory_history_view() const;
    // The search in memory, without waiting: its capability is not tested, and a failure
    // of the request shows at the first waited operation of a search made from it.
    search_in_memory::SearchView search_view() const;

    // The memory watchers; empty when the server offers none. RPC failures reach the caller
    // as the RPC library's exception.
    std::optional<watcher::MemoryWatcher> memory_watcher() const;

    // Sessions, over this connection. Names must not be null (std::logic_error). A lost
    // connection throws ConnectionError, a server failure std::runtime_error. Publishing
    // gives whether the server notified a subscriber; an address is always sent as a
    // virtual one.
    bool publish_transition(const char* session_name, std::uint64_t transition);
    bool publish_address(const char* session_name, const extracted::VirtualAddress& address, std::uint64_t size,
                         const char* address_name);
    std::uint64_t ping_session(const char* session_name) const;
    std::vector<Session> list_sessions() const;

    // Bookmarks. On a server that offers none, each throws "Bookmark feature disabled". A
    // lost connection throws ConnectionError, a server failure std::runtime_error.
    Bookmark add_bookmark(std::uint64_t transition, std::string_view description);
    // Empty when no bookmark has that id.
    std::optional<Bookmark> bookmark(std::uint64_t id);
    std::vector<Bookmark> bookmarks();
    // The lock on one bookmark; a refusal is a status, not a failure. Once the connection
    // closes, the edit holds no lock any more.
    BookmarkEditResult edit_bookmark(std::uint64_t id);

    // The notification thread, with a second connection of its own (notification_thread.h):
    // enable_push starts it (stopping a running one) and returns at once; subscribe and
    // unsubscribe change its session subscription and do nothing without a thread;
    // disable_push stops it and never waits for the server. Closing the connection stops it
    // too. Callbacks run on that thread.
    void enable_push(NetworkPushCallbacks callbacks);
    void disable_push();
    // A null session name throws std::logic_error.
    void subscribe(const char* session_name, OnPublishCallbacks callbacks);
    void unsubscribe();

private:
    // Sends one classic-service call and, when read_answer is given, hands it the answer's
    // bytes where the RPC message holds them: they are valid only during that call.
    void call_service(std::uint16_t service_number, std::string_view payload,
                      const std::function<void(std::string_view)>& read_answer) const;

    // The connection, or std::runtime_error with not_connected_message when there is none.
    CapnpClientImpl& connection(const char* not_connected_message) const;
    std::uint16_t server_kind() const;

    std::unique_ptr<CapnpClientImpl> impl_;
};

}  // namespace tormo::network
