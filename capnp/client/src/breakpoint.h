#pragma once
// One breakpoint of a debugger, of either kind: its id and where it stops.

#include <cstdint>

namespace tormo::network::debugger {

struct Breakpoint {
    std::uint64_t id = 0;
    std::uint64_t addr = 0;

    friend bool operator==(const Breakpoint&, const Breakpoint&) = default;
};

}  // namespace tormo::network::debugger
