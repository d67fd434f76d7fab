// The operations of CapnpClient on the server's sessions, over the main connection.

#include <stdexcept>
#include <vector>

#include "capnp/client/src/answer_conversions.h"
#include "capnp/client/src/client.h"
#include "capnp/client/src/client_impl.h"
#include "capnp/client/src/util.h"
#include "capnp/client/src/wait.h"
#include "capnp/client/src/wire.h"

namespace tormo::network {

namespace {

// A name that the caller did not give is refused, not read.
const char* given(const char* name) {
    // The request setters take a C string and measure its length, so a null pointer has to be
    // stopped before it reaches them. An empty name is not null and goes through unchanged.
    if (name == nullptr) throw std::logic_error("A session name or an address name must not be null");
    return name;
}

}  // namespace

// The name ends up in a string that the Session owns, so the result can outlive the answer it was
// read from.
Session unpack_session(gen::Sessions::Session::Reader session) {
    return {wire::text(session.getName()), session.getSubscriberCount()};
}

// A null name throws while the request is still being filled, so nothing has been sent by then.
// The result is the flag in the server's answer, not a sign that the call went through: a failed
// call does not return false here.
bool CapnpClient::publish_transition(const char* session_name, std::uint64_t transition) {
    auto& state = connection(not_connected::publish);
    auto request = state.sessions.publishTransitionRequest();
    request.setSession_name(given(session_name));
    request.setTransition(transition);
    return wait(request.send(), state.wait_scope()).getWasNotified();
}

bool CapnpClient::publish_address(const char* session_name, const extracted::VirtualAddress& address,
                                  std::uint64_t size, const char* address_name) {
    auto& state = connection(not_connected::publish);
    auto request = state.sessions.publishAddressRequest();
    request.setSession_name(given(session_name));
    util::pack_virtual_address(address, request.initAddress().initVirtual());
    request.setSize(size);
    // This second check comes after the other fields are set, but still before the send, so a null
    // address name also leaves the server untouched.
    request.setAddressName(given(address_name));
    return wait(request.send(), state.wait_scope()).getWasNotified();
}

std::uint64_t CapnpClient::ping_session(const char* session_name) const {
    auto& state = connection(not_connected::ping_session);
    auto request = state.sessions.pingSessionRequest();
    request.setSession_name(given(session_name));
    return wait(request.send(), state.wait_scope()).getSubscriberCount();
}

std::vector<Session> CapnpClient::list_sessions() const {
    auto& state = connection(not_connected::list_sessions);
    // The answer stays in a local because the list read from it points into its message; every
    // entry is converted before that message is released.
    const auto answer = wait(state.sessions.listSessionsRequest().send(), state.wait_scope());
    return wire::convert_all<gen::Sessions::Session>(answer.getSessions(), unpack_session);
}

}  // namespace tormo::network
