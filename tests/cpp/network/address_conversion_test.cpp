// Virtual addresses between the value type and the wire structs VirtualAddress and
// MaybeVirtualAddress.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <capnp/any.h>
#include <capnp/message.h>
#include <gtest/gtest.h>

#include "trace/types.capnp.h"

#include "capnp/client/src/util.h"

namespace tormo::network {
namespace {

using extracted::SegmentRegister;
using extracted::VirtualAddress;
using gen::trace::LogicalAddress;
using WireAddress = gen::trace::VirtualAddress;
using WireRegister = gen::trace::Register;

// Gives the message of the std::runtime_error that the call throws, or "no failure" when it
// returns, so that a missing exception shows up as a text mismatch. Other exception types pass
// through and fail the test.
std::string conversion_failure_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no failure";
}

// Writes a union tag that the schema does not define at the tag's byte in the data section
// (the tags here are 16-bit, little-endian).
template <class Builder>
void set_tag(Builder builder, unsigned byte, std::uint8_t tag) {
    // Generated setters can write only tags the schema knows, hence the raw access. Only the low
    // byte is written; the high byte keeps its value, which is zero in a freshly initialized
    // message.
    capnp::AnyStruct::Builder(kj::mv(builder)).getDataSection()[byte] = tag;
}

VirtualAddress address(SegmentRegister segment_register, std::uint16_t index, std::uint64_t offset) {
    VirtualAddress value;
    value.segment_register = segment_register;
    value.segment_index = index;
    value.offset = offset;
    return value;
}

// The two enumerations order fs, gs and ss differently.
TEST(AddressConversion, SegmentRegisters) {
    // Each pair is checked in both directions, so a mapping that is right one way but swaps two
    // registers the other way is caught.
    const std::pair<SegmentRegister, WireRegister> table[] = {
        {SegmentRegister::cs, WireRegister::CS}, {SegmentRegister::ds, WireRegister::DS},
        {SegmentRegister::es, WireRegister::ES}, {SegmentRegister::fs, WireRegister::FS},
        {SegmentRegister::gs, WireRegister::GS}, {SegmentRegister::ss, WireRegister::SS},
    };
    for (const auto& [value, wire] : table) {
        EXPECT_EQ(util::pack_segment_register(value), wire);
        EXPECT_EQ(util::unpack_segment_register(wire), value);
    }
    // Pinning the wire numbers shows that ss comes before fs there. A plain cast or a fixed offset
    // between the enumerations would mix them up.
    EXPECT_EQ(static_cast<int>(util::pack_segment_register(SegmentRegister::fs)), 31);
    EXPECT_EQ(static_cast<int>(util::pack_segment_register(SegmentRegister::ss)), 30);

    // `selector` and `none` say how an address is formed and name no register. Packing a whole
    // address handles them itself, as an index or a linear address; passed on their own they are
    // refused like the unknown value 8.
    for (const auto value : {SegmentRegister::selector, SegmentRegister::none, SegmentRegister{8}}) {
        EXPECT_EQ(conversion_failure_of([&] { util::pack_segment_register(value); }), "Unexpected segment register");
    }
    // RAX is a register the schema knows but not a segment register, so being a defined value is
    // not enough to be accepted.
    for (const auto wire : {WireRegister::RAX, WireRegister{26}, WireRegister{33}}) {
        EXPECT_EQ(conversion_failure_of([&] { util::unpack_segment_register(wire); }), "Unexpected segment register");
    }
}

// The segment register decides the wire form: `none` gives a linear address, `selector` a logical
// one with an index, and a real segment register a logical one with that register. Fields the
// chosen form has no room for are dropped, so each row states separately what comes back.
TEST(AddressConversion, PackAndUnpack) {
    struct Case {
        VirtualAddress value;
        VirtualAddress unpacked;  // what comes back
        bool linear;
        WireRegister wire_register;          // logical with a register
        // Being set or not also tells the loop which member of the segment union to expect.
        std::optional<std::uint16_t> index;  // logical with a selector index
    };
    // The ss row goes in with index 9 and comes back with 0, because the register form carries no
    // index. Its offset is the largest 64-bit value, which must survive unchanged.
    const Case cases[] = {
        // The segment index of a linear address does not travel.
        {address(SegmentRegister::none, 5, 64), address(SegmentRegister::none, 0, 64), true, {}, {}},
        {address(SegmentRegister::selector, 35, 16), address(SegmentRegister::selector, 35, 16), false, {}, 35},
        {address(SegmentRegister::fs, 0, 40), address(SegmentRegister::fs, 0, 40), false, WireRegister::FS, {}},
        {address(SegmentRegister::ss, 9, ~std::uint64_t{0}),
         address(SegmentRegister::ss, 0, ~std::uint64_t{0}),
         false,
         WireRegister::SS,
         {}},
    };
    for (const Case& c : cases) {
        // The offsets differ from row to row, so they are enough to identify a failing one.
        SCOPED_TRACE(c.value.offset);
        capnp::MallocMessageBuilder message;
        auto wire = message.initRoot<WireAddress>();
        util::pack_virtual_address(c.value, wire);

        const auto reader = wire.asReader();
        if (c.linear) {
            // The tag is asserted before the member is read: a union getter is meant for the
            // active member, and after a wrong tag the value would mean nothing.
            ASSERT_EQ(reader.which(), WireAddress::LINEAR);
            EXPECT_EQ(reader.getLinear(), c.value.offset);
        } else {
            ASSERT_EQ(reader.which(), WireAddress::LOGICAL);
            const auto segment = reader.getLogical().getSegment();
            EXPECT_EQ(reader.getLogical().getOffset(), c.value.offset);
            if (c.index) {
                ASSERT_EQ(segment.which(), LogicalAddress::Segment::INDEX);
                EXPECT_EQ(segment.getIndex(), *c.index);
            } else {
                ASSERT_EQ(segment.which(), LogicalAddress::Segment::REGISTER);
                EXPECT_EQ(segment.getRegister(), c.wire_register);
            }
        }
        // Unpacks the message just written, so the row covers the round trip as well as the wire
        // form checked above.
        const VirtualAddress back = util::unpack_virtual_address(reader);
        EXPECT_EQ(back.segment_register, c.unpacked.segment_register);
        EXPECT_EQ(back.segment_index, c.unpacked.segment_index);
        EXPECT_EQ(back.offset, c.unpacked.offset);
    }
}

// The value 8 is neither `none` nor `selector`, so it is treated as a register and fails with the
// same message as the register conversion on its own.
TEST(AddressConversion, PackRefusesWhatIsNoSegmentRegister) {
    capnp::MallocMessageBuilder message;
    auto wire = message.initRoot<WireAddress>();
    EXPECT_EQ(conversion_failure_of([&] { util::pack_virtual_address(address(SegmentRegister{8}, 0, 1), wire); }),
              "Unexpected segment register");
}

// Covers three levels at which unpacking can fail: the address tag, the segment tag and the
// register value. The two tags have messages of their own, while absent parts read as zero and end
// up as an unexpected register.
TEST(AddressConversion, UnpackRefusesUnknownAndMissingParts) {
    struct Case {
        const char* what;
        // The builder is passed by value but refers to the message's memory, so what `fill` writes
        // is seen by the reader made afterwards.
        std::function<void(WireAddress::Builder)> fill;
        const char* failure;
    };
    // The tag positions follow the schema's layout: byte 8 in VirtualAddress, byte 2 in
    // LogicalAddress. In the zeroed struct the segment tag 0 selects the register member, whose
    // value 0 is rax, and that is refused.
    const Case cases[] = {
        // rax is also what an absent register field reads as.
        {"register rax", [](auto wire) { wire.initLogical().getSegment().setRegister(WireRegister::RAX); },
         "Unexpected segment register"},
        {"zeroed logical struct", [](auto wire) { wire.initLogical(); }, "Unexpected segment register"},
        // Tag `logical` with no struct behind it reads as a zeroed LogicalAddress.
        {"null logical pointer", [](auto wire) { set_tag(wire, 8, 1); }, "Unexpected segment register"},
        {"segment tag 2", [](auto wire) { set_tag(wire.initLogical(), 2, 2); }, "Unknown segment type"},
        {"address tag 2", [](auto wire) { set_tag(wire, 8, 2); }, "Unknown virtual address type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capnp::MallocMessageBuilder message;
        auto wire = message.initRoot<WireAddress>();
        c.fill(wire);
        EXPECT_EQ(conversion_failure_of([&] { util::unpack_virtual_address(wire.asReader()); }), c.failure);
    }
}

// This overload returns an optional: `some` is unpacked like a plain address, `none` gives an
// empty result, and an unknown tag throws instead of passing for empty.
TEST(AddressConversion, UnpackMaybe) {
    using Maybe = gen::trace::MaybeVirtualAddress;
    {
        capnp::MallocMessageBuilder message;
        auto maybe = message.initRoot<Maybe>();
        maybe.initSome().setLinear(7);
        const auto value = util::unpack_virtual_address(maybe.asReader());
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->offset, 7u);
        // The wrapped address is linear, which unpacks with no segment register, just as it does
        // without the wrapper.
        EXPECT_EQ(value->segment_register, SegmentRegister::none);
    }
    {
        // `none` is empty whatever the pointer holds.
        capnp::MallocMessageBuilder message;
        auto maybe = message.initRoot<Maybe>();
        maybe.initSome().setLinear(7);
        // Selecting `none` after `some` was filled makes the tag alone decide; code that tested
        // the pointer instead would return the address with offset 7.
        maybe.setNone();
        EXPECT_EQ(util::unpack_virtual_address(maybe.asReader()), std::nullopt);
    }
    {
        capnp::MallocMessageBuilder message;
        auto maybe = message.initRoot<Maybe>();
        // In this struct the tag sits at byte 0, and 2 lies beyond the two defined members.
        set_tag(maybe, 0, 2);
        EXPECT_EQ(conversion_failure_of([&] { util::unpack_virtual_address(maybe.asReader()); }),
                  "Unknown value in enumeration");
    }
}

}  // namespace
}  // namespace tormo::network
