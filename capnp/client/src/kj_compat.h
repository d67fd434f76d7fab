#pragma once
// The few places where the KJ event library of Cap'n Proto 0.9 (Debian 12) and of 1.x
// (Debian 13) differ in what this client uses. Each helper picks the call that the
// library at hand offers, by looking at the call itself rather than a version number.

#include <kj/async.h>

namespace tormo::network::kj_compat {

// Enough turns for poll() to run whatever is ready.
inline constexpr unsigned int poll_all_turns = 0xffffffff;

// Runs the event loop over the events that are ready, without blocking. 1.x bounds the
// number of turns; 0.9's poll takes no bound and runs until nothing is ready.
template <class Scope = kj::WaitScope>
void poll(Scope& scope, unsigned int max_turns) {
    if constexpr (requires(Scope& s, unsigned int turns) { s.poll(turns); }) {
        scope.poll(max_turns);
    } else {
        scope.poll();
    }
}

}  // namespace tormo::network::kj_compat
