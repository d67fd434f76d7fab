#pragma once
// The answers the benchmarks read: lists of memory accesses, the largest that classic
// services send, as the server would send them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "extracted/memory_history.h"
#include "util/codec.h"

namespace tormo::bench {

inline std::string memory_access_bytes(std::uint64_t count) {
    std::vector<extracted::memory_access> accesses(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < accesses.size(); ++i) {
        auto& access = accesses[i];
        access.run_id = 1;
        access.timestamp = i;
        access.instruction_index = i * 3;
        access.logical = extracted::VirtualAddress(0x7FFF0000 + i * 8);
        access.physical = extracted::PhysicalAddress(0x1000 + i * 8);
        access.size = 8;
        access.type = extracted::memory_access::access_type::write;
        access.content = i * 0x0101010101;
        access.tsc = i * 7;
    }
    util::serializer_buffer out;
    util::serialize(out, accesses);
    return out.take_bytes();
}

}  // namespace tormo::bench
