#pragma once
// Sessions: the names under which the analysis client Vardel and scripts meet. CapnpClient
// publishes transitions and addresses to a session name, and lists and pings sessions.

#include <cstdint>
#include <string>

namespace tormo::network {

struct Session {
    std::string name;
    std::uint64_t subscriber_count = 0;
};

}  // namespace tormo::network
