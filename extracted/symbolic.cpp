/*
 * Gives symbolic values their kind names, their physical-buffer form and their equality. A
 * physical buffer's name is text derived from its offset, and comparison goes to the address
 * instead, so changing the name leaves equality untouched.
 */
#include "extracted/symbolic.h"

#include <array>
#include <sstream>

namespace tormo::extracted {

const char* symbolic_type_name(symbolic_type type) {
    // Indexed by the enumeration's value.
    static constexpr std::array<const char*, 18> names = {
        "Unknown",     "Integer",
        "Float",       "Computation",
        "Memory",      "Physical memory",
        "Data named",  "Data vector part",
        "All purpose", "Index",
        "Stack",       "Segment",
        "FPU",         "SSE",
        "Internal",    "Flag",
        "Debug",       "Conditional flag",
    };
    const auto index = static_cast<std::uint32_t>(type);
    // The index is unsigned, so one upper bound covers every stray value: 18 yields "Unknown".
    return index < names.size() ? names[index] : names[0];
}

symbolic::symbolic(const PhysicalAddress& address, std::uint16_t size)
    : physical_address(address), type(symbolic_type::memory_physical), size(size) {
    std::ostringstream text;
    // Lower-case digits without a 0x prefix: offset 0x1F40 is named "1f40".
    text << std::hex << address.offset;
    name = text.str();
}

bool operator==(const symbolic& a, const symbolic& b) {
    if (a.type != b.type) return false;
    if (a.type == symbolic_type::memory_physical) return a.physical_address == b.physical_address;
    return a.name == b.name;
}

}  // namespace tormo::extracted
