// Session methods: steering the Vardel clients that subscribed to a session name.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/python/args.hpp>

#include "python/connection/registration.h"

namespace tormo::python {

namespace bp = boost::python;

namespace {

// The server takes names as zero-terminated texts: a name holding a zero byte would reach
// it cut short, and publish to another session than the one named.
const char* whole_name(const std::string& name) {
    // The search covers the string's full length, past any zero byte, which a C string function
    // could not do: "work\0x" is refused here instead of arriving as "work". An empty name passes.
    // Boost.Python turns the exception into a RuntimeError.
    if (name.find('\0') != std::string::npos) throw std::runtime_error("A name must not hold a zero byte");
    // The pointer borrows from the caller's string, so it may be used only while that string lives
    // unchanged, as it does during the client calls below.
    return name.c_str();
}

}  // namespace

// The client takes the session first, the reverse of the Python order, where the session comes
// last so that it can have a default.
bool TormoConnection::publish_transition(std::uint64_t transition, const std::string& session) {
    return client().publish_transition(whole_name(session), transition);
}

// Both names are checked while the arguments are evaluated, so a zero byte in either one raises
// before anything is published.
bool TormoConnection::publish_address(const extracted::VirtualAddress& address, std::uint64_t size,
                                      const std::string& addr_name, const std::string& session) {
    return client().publish_address(whole_name(session), address, size, whole_name(addr_name));
}

std::uint64_t TormoConnection::ping_session(const std::string& session) {
    return client().ping_session(whole_name(session));
}

std::vector<network::Session> TormoConnection::list_sessions() { return client().list_sessions(); }

void register_sessions(ConnectionClass& cls) {
    // Only trailing arguments can be left out: publish_transition(42) goes to the session named
    // "default".
    defun(cls, "publish_transition",
          "Instruct Vardel sessions to go to a specific transition\n\n"
          "@param transition transition id to publish\n"
          "@param session Session name to publish.",
          &TormoConnection::publish_transition, (bp::arg("transition"), bp::arg("session") = "default"));
    defun(cls, "publish_address",
          "Instruct Vardel sessions to open an hexdump with a specific address\n\n"
          "@param address address to publish\n"
          "@param size the size of the address to display in the hexdump"
          "@param addr_name a string that will be used as a name for the hexdump"
          "@param session Session name to publish.",
          &TormoConnection::publish_address,
          (bp::arg("address"), bp::arg("size"), bp::arg("addr_name"), bp::arg("session") = "default"));
    // Unlike the publish methods, this one has no default session: the name must be given.
    defun(cls, "ping_session",
          "Reminds the server of the specified session\n\n"
          "@param session Session name to ping.",
          &TormoConnection::ping_session, bp::arg("session"));
    defun(cls, "list_sessions", "List the existing sessions", &TormoConnection::list_sessions);
}

}  // namespace tormo::python
