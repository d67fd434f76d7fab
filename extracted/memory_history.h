#pragma once
// The memory history: which instructions read, wrote, allocated, freed or executed a
// range of physical memory, fetched as one list or page by page.

#include <cstdint>
#include <tuple>

#include "extracted/address.h"
#include "extracted/paging.h"

namespace tormo::extracted {

struct memory_access {
    enum class access_type : std::uint64_t {
        read = 0,
        write = 1,
        allocation = 2,
        free = 3,  // a deallocation
        execution = 4,
    };

    std::uint64_t run_id = 0;
    std::uint64_t timestamp = 0;
    std::uint64_t instruction_index = 0;
    VirtualAddress logical;
    PhysicalAddress physical;
    std::uint64_t size = 0;
    access_type type = access_type::read;
    std::uint64_t content = 0;  // the memory after the access
    std::uint64_t tsc = 0;

    static auto wire(auto& self) {
        return std::tie(self.run_id, self.timestamp, self.instruction_index, self.logical, self.physical, self.size,
                        self.type, self.content, self.tsc);
    }

    // A type outside the enumeration (kept as received) answers false to all five.
    bool read() const { return type == access_type::read; }
    bool write() const { return type == access_type::write; }
    bool allocation() const { return type == access_type::allocation; }
    bool free() const { return type == access_type::free; }
    bool execution() const { return type == access_type::execution; }

    // tsc takes no part.
    friend bool operator==(const memory_access& a, const memory_access& b) {
        return std::tie(a.run_id, a.timestamp, a.instruction_index, a.logical, a.physical, a.size, a.type, a.content) ==
               std::tie(b.run_id, b.timestamp, b.instruction_index, b.logical, b.physical, b.size, b.type, b.content);
    }
};

struct MemoryHistoryResumeKey {
    // Marks identifiers that hold no position.
    static constexpr std::uint64_t unset = 0xBADBADBADBADCAFE;

    std::uint64_t transition_id = unset;  // first transition to search, included
    std::uint64_t row_id = unset;         // the server's row to resume from
    bool has_row_id = false;

    // The flag travels first.
    static auto wire(auto& self) { return std::tie(self.has_row_id, self.transition_id, self.row_id); }
};

}  // namespace tormo::extracted
