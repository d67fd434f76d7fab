#pragma once
// The state of the recorded machine at one point as the server computes it: every
// register's value, identifier and category, and the memory pages the client asked
// for, with the address look-ups that the fetched pages answer without asking the
// server again.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "extracted/address.h"
#include "extracted/symbolic.h"

namespace tormo::extracted {

// Not the numbering of arch::Register::Category: here condensed_flags comes before
// flags, and unknown exists. Nothing converts one into the other.
enum class register_category : std::uint32_t {
    general_purpose = 0,
    pc = 1,
    condensed_flags = 2,
    flags = 3,
    control_register = 4,
    segment_register = 5,
    fpu = 6,
    fpu_flags = 7,
    simd = 8,
    simd_flags = 9,
    debug_register = 10,
    msr_register = 11,
    special_purpose = 12,
    unknown = 13,
};

// A register whose value fits 64 bits.
struct numeric_register {
    symbolic_type type = symbolic_type::unknown;
    std::uint64_t value = 0;      // meaningless unless defined
    std::string str_format;       // the server's textual format of the register
    std::uint8_t extra_flag = 0;  // carried and copied, never read
    bool defined = false;

    static auto wire(auto& self) {
        return std::tie(self.type, self.value, self.str_format, self.extra_flag, self.defined);
    }
};

// Floating-point and vector registers come already formatted by the server.
struct float_register {
    std::string value;
    std::string str_format;
    bool defined = false;

    static auto wire(auto& self) { return std::tie(self.value, self.str_format, self.defined); }
};

struct vector_register {
    std::string value;
    std::string str_format;
    bool defined = false;

    static auto wire(auto& self) { return std::tie(self.value, self.str_format, self.defined); }
};

// A memory page, or part of one, covering the logical offsets from
// logical_address.offset (included) for size bytes.
struct memory_page_chunk {
    VirtualAddress logical_address;
    PhysicalAddress physical_address;  // not valid when the server has none
    std::vector<std::uint8_t> bytes;   // normally size bytes; a server may send fewer
    std::uint64_t size = 0;
    bool paged = false;  // mapped in physical memory

    static auto wire(auto& self) {
        return std::tie(self.logical_address, self.physical_address, self.bytes, self.size, self.paged);
    }

    // A chunk is equal only to itself: the Python list of chunks finds an element only
    // in that very list.
    friend bool operator==(const memory_page_chunk& a, const memory_page_chunk& b) { return &a == &b; }
};

struct running_context {
    std::map<std::string, numeric_register> numeric_registers;
    std::map<std::string, float_register> float_registers;
    std::map<std::string, vector_register> vector_registers;
    // The server's numbers, kept as they came: they are not arch::Register identifiers.
    std::map<std::string, std::uint64_t> register_ids;
    std::map<std::string, register_category> register_categories;
    std::vector<memory_page_chunk> memory_pages;  // in the order received

    static auto wire(auto& self) {
        return std::tie(self.numeric_registers, self.float_registers, self.vector_registers, self.register_ids,
                        self.register_categories, self.memory_pages);
    }

    // The look-ups scan the chunks in order and take the first that holds the address:
    // same segment register (and, for a selector address, same index) and an offset
    // from the chunk's start to less than size bytes past it. The distance from the
    // start is what is compared, so that a chunk ending at the top of the address space
    // still holds its last addresses.
    //
    // physical_address and read_byte pass over unpaged chunks; is_paged does not. None
    // of them fails: an address no chunk holds gives an invalid address, false or 0.
    PhysicalAddress physical_address(const VirtualAddress& address) const;
    bool is_paged(const VirtualAddress& address) const;
    // 0 also when the chunk holds fewer bytes than its size says and the address falls
    // past them.
    unsigned char read_byte(const VirtualAddress& address) const;
};

struct running_context_range {
    running_context before;
    running_context after;

    static auto wire(auto& self) { return std::tie(self.before, self.after); }
};

}  // namespace tormo::extracted
