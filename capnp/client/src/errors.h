#pragma once
// The network client's own failures: the RPC failures, the lost-connection exception, and
// the texts of the operations refused on a client that holds no connection.

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace tormo::network {

// An RPC failure, with its description whole. A server's message may hold zero bytes, where
// what() (a C string) stops; text() holds every byte of it. Callers that only care that
// something failed catch it as std::runtime_error.
class RpcFailure : public std::runtime_error {
public:
    explicit RpcFailure(std::string text)
        : std::runtime_error(text), text_(std::make_shared<const std::string>(std::move(text))) {}

    const std::string& text() const noexcept { return *text_; }

private:
    // Shared, so that copying the exception cannot throw.
    std::shared_ptr<const std::string> text_;
};

// The connection to the server is gone (the RPC failure was of the disconnected kind).
class ConnectionError : public RpcFailure {
public:
    using RpcFailure::RpcFailure;
};

// An answer the client refuses to convert: an enumeration value or union tag it does not know,
// or a shape no server writes. Callers see a std::runtime_error with its text; the fuzzer of
// answers tells it apart from every other failure of a conversion.
class MalformedAnswer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a wait throws, as std::runtime_error, when it finds itself in a process made by fork()
// while it waited (forks.h): the connection is the parent's.
inline constexpr const char* other_process =
    "This connection belongs to the process that created it and cannot be used in another process";

// What a CapnpClient operation throws, as std::runtime_error, when the client is not
// connected; nothing is sent then. One text per operation, shared with the feature
// accessors that use it.
namespace not_connected {
inline constexpr const char* ping = "Attempt to ping on already disconnected client";
inline constexpr const char* server_info = "Attempt to get server info on disconnected client";
inline constexpr const char* debugger = "Attempt to get debugger service on disconnected client";
inline constexpr const char* trace = "Attempt to get trace service on disconnected client";
inline constexpr const char* stack_events = "Attempt to get stack_events service on disconnected client";
inline constexpr const char* prototypes = "Attempt to get prototypes service on disconnected client";
inline constexpr const char* ossi = "Attempt to get ossi service on disconnected client";
inline constexpr const char* memory_history = "Attempt to get memory history service on disconnected client";
inline constexpr const char* search_in_memory = "Attempt to get search in memory service on disconnected client";
inline constexpr const char* call_service = "Attempt to call service on disconnected client";
inline constexpr const char* add_bookmark = "Attempt to add bookmark on disconnected client";
inline constexpr const char* get_bookmark = "Attempt to get a bookmark on disconnected client";
inline constexpr const char* get_bookmarks = "Attempt to get bookmarks on disconnected client";
inline constexpr const char* edit_bookmark = "Attempt to edit bookmark on disconnected client";
inline constexpr const char* enable_push = "Attempt to enable push on disconnected client";
inline constexpr const char* disable_push = "Attempt to disable push on disconnected client";
inline constexpr const char* filters = "Attempt to get filters service on disconnected client";
inline constexpr const char* call_tree = "Attempt to get call_tree service on disconnected client";
inline constexpr const char* subscribe = "Attempt to subscribe on disconnected client";
inline constexpr const char* unsubscribe = "Attempt to unsubscribe on disconnected client";
inline constexpr const char* publish = "Attempt to publish on disconnected client";
inline constexpr const char* ping_session = "Attempt to ping session on disconnected client";
inline constexpr const char* list_sessions = "Attempt to list sessions on disconnected client";
inline constexpr const char* memory_watcher = "Attempt to get memory watcher service on disconnected client";
}  // namespace not_connected

}  // namespace tormo::network
