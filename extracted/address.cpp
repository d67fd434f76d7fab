/*
 * Orders virtual addresses and turns their segments into text. The header's operator== tests this
 * order's result against zero, so changing the comparison also changes which addresses are equal.
 */
#include "extracted/address.h"

#include <array>
#include <sstream>

namespace tormo::extracted {

std::strong_ordering operator<=>(const VirtualAddress& a, const VirtualAddress& b) {
    const auto a_register = static_cast<std::uint8_t>(a.segment_register);
    const auto b_register = static_cast<std::uint8_t>(b.segment_register);
    if (a_register != b_register) return a_register <=> b_register;
    // Selector 0x10 at offset 5 sorts before selector 0x33 at offset 0.
    if (a.segment_register == SegmentRegister::selector && a.segment_index != b.segment_index) {
        return a.segment_index <=> b.segment_index;
    }
    return a.offset <=> b.offset;
}

std::string VirtualAddress::segment_register_as_string() const {
    static const std::array<std::string, 8> names = {"selector", "", "cs", "ds", "es", "fs", "gs", "ss"};
    const auto index = static_cast<std::uint8_t>(segment_register);
    // The names are indexed by enumerator value, so their order must follow SegmentRegister.
    return index < names.size() ? names[index] : "unknown";
}

std::string VirtualAddress::segment_as_string() const {
    if (segment_register != SegmentRegister::selector) return segment_register_as_string();
    std::ostringstream text;
    text << std::showbase << std::hex << segment_index;
    return text.str();
}

}  // namespace tormo::extracted
