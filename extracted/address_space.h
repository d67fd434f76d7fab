#pragma once
// The bounds of an address space: where it starts and ends and its base. Plain numbers,
// never interpreted here and never serialized.

#include <cstdint>

namespace tormo::extracted {

struct address_space {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t base = 0;
};

}  // namespace tormo::extracted
