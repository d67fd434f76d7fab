#pragma once
// Symbolic values: an operand of the analysed machine (a register, a buffer in
// physical memory, a memory location, a number or a computed value) with its kind,
// size and the text of its content, and the registers and memories that changed
// between two points.

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "extracted/address.h"

namespace tormo::extracted {

// For registers the kind also names the register group.
enum class symbolic_type : std::uint32_t {
    unknown = 0,
    integer = 1,
    floating = 2,
    computation = 3,
    memory = 4,
    memory_physical = 5,
    data_named = 6,
    data_vector_part = 7,
    register_all_purpose = 8,
    register_index = 9,
    register_stack = 10,
    register_segment = 11,
    register_fpu = 12,
    register_sse = 13,
    register_internal = 14,
    register_flag = 15,
    register_debug = 16,
    register_conditional_flag = 17,
};

// A readable name of the kind, for text forms; "Unknown" for a value outside the
// enumeration (possible off the wire). Never null, static storage.
const char* symbolic_type_name(symbolic_type type);

struct symbolic {
    std::string name;  // register name, or the hexadecimal address of a physical buffer
    std::string content;
    PhysicalAddress physical_address;
    VirtualAddress logical_address;  // carried and copied, never compared
    std::uint8_t aux_flag = 0;       // carried and copied, never interpreted
    symbolic_type type = symbolic_type::unknown;
    bool read_only = false;
    std::uint16_t size = 0;  // in bytes

    symbolic() = default;
    symbolic(std::string name, std::string content, symbolic_type type, std::uint16_t size)
        : name(std::move(name)), content(std::move(content)), type(type), size(size) {}
    // A register.
    symbolic(std::string name, std::uint16_t size)
        : name(std::move(name)), type(symbolic_type::register_all_purpose), size(size) {}
    // A buffer in physical memory, named after its offset.
    symbolic(const PhysicalAddress& address, std::uint16_t size);

    // The content travels after the two addresses, not after the name.
    static auto wire(auto& self) {
        return std::tie(self.name, self.physical_address, self.logical_address, self.aux_flag, self.content, self.type,
                        self.read_only, self.size);
    }

    // A physical buffer is its address; every other kind is its name.
    friend bool operator==(const symbolic& a, const symbolic& b);
};

// The symbolic registers and memories that changed between two points. Never travels.
struct symbolic_context {
    std::vector<symbolic> registers;
    std::vector<symbolic> memories;

    friend bool operator==(const symbolic_context&, const symbolic_context&) = default;
};

}  // namespace tormo::extracted
