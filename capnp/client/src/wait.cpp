#include "capnp/client/src/wait.h"

#include <string>
#include <string_view>

namespace tormo::network {

namespace {

// What the RPC library puts before the message of a standard exception thrown by a server
// method: "remote exception: " from the RPC layer, "std::exception: " from the event library.
constexpr std::string_view server_failure_prefix = "remote exception: std::exception: ";

}  // namespace

void exception_handler(kj::Exception&& failure) {
    const kj::StringPtr description = failure.getDescription();
    std::string_view text(description.begin(), description.size());
    if (failure.getType() == kj::Exception::Type::DISCONNECTED) throw ConnectionError(std::string(text));
    if (text.starts_with(server_failure_prefix)) text.remove_prefix(server_failure_prefix.size());
    throw RpcFailure(std::string(text));
}

}  // namespace tormo::network
