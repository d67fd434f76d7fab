/*
 * Converts virtual addresses between the client's form and the wire's, in both directions. The
 * client form marks its kind in segment_register: `none` for a linear address, `selector` for a
 * segment given by index, anything else for a named register. The wire form uses nested unions
 * instead, linear or logical, and within logical a register or an index. Named registers are
 * translated through one table, and a value without a counterpart throws rather than being sent or
 * returned.
 */
#include "capnp/client/src/util.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "capnp/client/src/errors.h"

namespace tormo::network::util {

namespace {

using extracted::SegmentRegister;
using WireRegister = gen::trace::Register;

// The two enumerations order fs, gs and ss differently, so both directions read this table.
constexpr std::array<std::pair<SegmentRegister, WireRegister>, 6> segment_registers{{
    {SegmentRegister::cs, WireRegister::CS},
    {SegmentRegister::ds, WireRegister::DS},
    {SegmentRegister::es, WireRegister::ES},
    {SegmentRegister::fs, WireRegister::FS},
    {SegmentRegister::gs, WireRegister::GS},
    {SegmentRegister::ss, WireRegister::SS},
}};

// The text is the same both ways, but the type is not: packing throws std::runtime_error for the
// caller's value, unpacking MalformedAnswer for a received one.
constexpr const char* unexpected_segment_register = "Unexpected segment register";

}  // namespace

// `none` and `selector` have no row in the table and would throw here, so pack_virtual_address
// handles both before calling.
gen::trace::Register pack_segment_register(SegmentRegister segment_register) {
    for (const auto& [value, wire] : segment_registers) {
        if (value == segment_register) return wire;
    }
    throw std::runtime_error(unexpected_segment_register);
}

SegmentRegister unpack_segment_register(gen::trace::Register wire_register) {
    for (const auto& [value, wire] : segment_registers) {
        if (wire == wire_register) return value;
    }
    throw MalformedAnswer(unexpected_segment_register);
}

// For example, `none` with offset 0x1000 becomes linear 0x1000, while fs with offset 0x28 becomes
// a logical address with register FS and offset 0x28.
void pack_virtual_address(const extracted::VirtualAddress& address, gen::trace::VirtualAddress::Builder builder) {
    if (address.segment_register == SegmentRegister::none) {
        builder.setLinear(address.offset);
        return;
    }
    auto logical = builder.initLogical();
    // With `selector` the segment is the number in segment_index; for a named register that member
    // is not sent.
    if (address.segment_register == SegmentRegister::selector) {
        logical.getSegment().setIndex(address.segment_index);
    } else {
        logical.getSegment().setRegister(pack_segment_register(address.segment_register));
    }
    logical.setOffset(address.offset);
}

// The type of the first braced value, register or index, picks the VirtualAddress constructor.
extracted::VirtualAddress unpack_virtual_address(gen::trace::VirtualAddress::Reader address) {
    switch (address.which()) {
        case gen::trace::VirtualAddress::LINEAR: return extracted::VirtualAddress(address.getLinear());
        case gen::trace::VirtualAddress::LOGICAL: {
            const auto logical = address.getLogical();
            const auto segment = logical.getSegment();
            switch (segment.which()) {
                case gen::trace::LogicalAddress::Segment::REGISTER:
                    return {unpack_segment_register(segment.getRegister()), logical.getOffset()};
                case gen::trace::LogicalAddress::Segment::INDEX: return {segment.getIndex(), logical.getOffset()};
            }
            // Reached when the segment's union tag is neither of the two cases, as a newer schema
            // could send.
            throw MalformedAnswer("Unknown segment type");
        }
    }
    throw MalformedAnswer("Unknown virtual address type");
}

// `none` is a regular answer and gives an empty optional; a malformed address inside `some` still
// throws from the overload above.
std::optional<extracted::VirtualAddress> unpack_virtual_address(gen::trace::MaybeVirtualAddress::Reader address) {
    switch (address.which()) {
        case gen::trace::MaybeVirtualAddress::SOME: return unpack_virtual_address(address.getSome());
        case gen::trace::MaybeVirtualAddress::NONE: return std::nullopt;
    }
    throw MalformedAnswer("Unknown value in enumeration");
}

}  // namespace tormo::network::util
