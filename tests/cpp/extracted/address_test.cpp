/*
 * Checks how physical, virtual and ranged addresses compare, move and turn into text. Two rules
 * recur: offsets are unsigned 64-bit values that wrap instead of failing, and arithmetic leaves
 * the other fields alone. Equality and order do not always look at the same fields, so several
 * tests hold one field equal while changing another. The range tests at the end build on the
 * address types and inherit their equality.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "extracted/address.h"
#include "tests/cpp/util/codec_helpers.h"
#include "tests/cpp/util/wire_bytes.h"

namespace tormo::test {
namespace {

using namespace tormo::extracted;

TEST(PhysicalAddress, EqualityLooksAtValidityWhileTheOrderDoesNot) {
    const PhysicalAddress valid(5);
    PhysicalAddress invalid;
    // Same offset as the valid address, so the flag is the only difference. Both <= and >= then
    // hold while == does not, which means that equality must not be inferred from the order.
    invalid.offset = 5;
    EXPECT_TRUE(valid <= invalid);
    EXPECT_TRUE(valid >= invalid);
    EXPECT_FALSE(valid == invalid);
    EXPECT_TRUE(valid != invalid);
    EXPECT_TRUE(PhysicalAddress(6) > invalid);
    EXPECT_EQ(PhysicalAddress(), (PhysicalAddress{}));
    EXPECT_FALSE(PhysicalAddress().valid);
}

TEST(PhysicalAddress, ArithmeticWrapsAndKeepsValidity) {
    PhysicalAddress address;
    // A default address has offset 0, so this wraps to 2^64 - 1. The address must remain invalid,
    // as arithmetic neither sets nor clears the flag.
    address -= 1;
    EXPECT_EQ(address.offset, ~std::uint64_t{0});
    EXPECT_FALSE(address.valid);
    // Distances are signed and may be negative in either operator: 10 + -3 is 7. Past the top the
    // sum wraps, so 2^64 - 1 plus 2 is 1.
    EXPECT_EQ((PhysicalAddress(10) + -3).offset, 7u);
    EXPECT_EQ((PhysicalAddress(~std::uint64_t{0}) + 2).offset, 1u);
    // INT64_MIN has no positive counterpart in 64 signed bits, so negating it as a signed number
    // would overflow. Modulo 2^64 the result is well defined: 0 - 2^63 is 2^63.
    EXPECT_EQ((PhysicalAddress(0) - INT64_MIN).offset, std::uint64_t{1} << 63);
    EXPECT_TRUE((PhysicalAddress(1) - 1).valid);
}

TEST(VirtualAddress, ConstructorsSetRegisterIndexAndOffset) {
    const VirtualAddress linear(16);
    EXPECT_EQ(linear.segment_register, SegmentRegister::none);
    EXPECT_EQ(linear.offset, 16u);
    // Naming the selector register does not supply an index, so it stays 0. The 16-bit first
    // argument below is what sets register and index together.
    const VirtualAddress with_register(SegmentRegister::selector, 3);
    EXPECT_EQ(with_register.segment_register, SegmentRegister::selector);
    EXPECT_EQ(with_register.segment_index, 0);
    const VirtualAddress with_index(std::uint16_t{9}, 4);
    EXPECT_EQ(with_index.segment_register, SegmentRegister::selector);
    EXPECT_EQ(with_index.segment_index, 9);
    EXPECT_EQ(VirtualAddress().segment_register, SegmentRegister::none);
}

TEST(VirtualAddress, SegmentIndexCountsOnlyForSelectorAddresses) {
    VirtualAddress none_7(SegmentRegister::none, 16);
    // A leftover index on an address without a selector must not affect equality. Between two
    // selector addresses the same difference, 7 against 0, makes them unequal.
    none_7.segment_index = 7;
    EXPECT_EQ(none_7, VirtualAddress(SegmentRegister::none, 16));
    EXPECT_NE(VirtualAddress(std::uint16_t{7}, 16), VirtualAddress(std::uint16_t{0}, 16));
    EXPECT_NE(VirtualAddress(SegmentRegister::ds, 16), VirtualAddress(SegmentRegister::es, 16));
    EXPECT_NE(VirtualAddress(16), VirtualAddress(17));
}

TEST(VirtualAddress, OrdersByRegisterThenSelectorIndexThenOffset) {
    // A default address, with no segment register, ranks above a selector address despite the
    // other's larger index and offset. The third line puts cs above none in turn, even against the
    // largest offset.
    EXPECT_TRUE(VirtualAddress() > VirtualAddress(std::uint16_t{9}, 65535));
    EXPECT_TRUE(VirtualAddress(std::uint16_t{2}, 0) > VirtualAddress(std::uint16_t{1}, 100));
    EXPECT_TRUE(VirtualAddress(SegmentRegister::cs, 0) > VirtualAddress(~std::uint64_t{0}));
    VirtualAddress gs_high_index(SegmentRegister::gs, 5);
    // As with equality, the index is ignored for gs: both <= and >= hold at equal offsets, so the
    // two rank the same.
    gs_high_index.segment_index = 100;
    EXPECT_TRUE(gs_high_index <= VirtualAddress(SegmentRegister::gs, 5));
    EXPECT_TRUE(gs_high_index >= VirtualAddress(SegmentRegister::gs, 5));
    EXPECT_TRUE(VirtualAddress(SegmentRegister::ss, 1) >= VirtualAddress(SegmentRegister::gs, 2));
    EXPECT_FALSE(VirtualAddress(3) > VirtualAddress(3));
}

TEST(VirtualAddress, ArithmeticChangesOnlyTheOffset) {
    VirtualAddress address(std::uint16_t{0x33}, 1);
    // 1 - 2 wraps to 2^64 - 1 without borrowing from the index. Adding 3 afterwards wraps back to
    // 2.
    address -= 2;
    EXPECT_EQ(address.offset, ~std::uint64_t{0});
    EXPECT_EQ(address.segment_register, SegmentRegister::selector);
    EXPECT_EQ(address.segment_index, 0x33);
    const VirtualAddress moved = address + 3;
    EXPECT_EQ(moved.offset, 2u);
    EXPECT_EQ(moved.segment_index, 0x33);
    EXPECT_EQ((VirtualAddress(SegmentRegister::fs, 10) - -5).offset, 15u);
    // The + above worked on a copy, so its operand still has the wrapped offset.
    EXPECT_EQ(address.offset, ~std::uint64_t{0});
}

TEST(VirtualAddress, SegmentTexts) {
    struct Case {
        VirtualAddress address;
        const char* register_text;
        const char* segment_text;
    };
    // The two texts differ only for selector addresses, where the second gives the index: 0 prints
    // without a prefix, other values as lower-case hex, so 51 becomes 0x33. With no register both
    // are empty.
    const std::vector<Case> cases = {
        {VirtualAddress(16), "", ""},
        {VirtualAddress(SegmentRegister::gs, 0), "gs", "gs"},
        {VirtualAddress(SegmentRegister::cs, 0), "cs", "cs"},
        {VirtualAddress(SegmentRegister::ss, 0), "ss", "ss"},
        {VirtualAddress(std::uint16_t{0}, 0), "selector", "0"},
        {VirtualAddress(std::uint16_t{51}, 0), "selector", "0x33"},
        {VirtualAddress(std::uint16_t{0xABCD}, 0), "selector", "0xabcd"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.address.segment_register_as_string(), c.register_text);
        EXPECT_EQ(c.address.segment_as_string(), c.segment_text);
    }
}

TEST(VirtualAddress, RegisterByteBeyondTheTableReadsAndNamesSafely) {
    for (std::uint8_t byte : {8, 0x80, 0xFF}) {
        // Packed in wire order: offset, index, then the register byte. A byte that names no
        // register must not make decoding fail; it is kept unchanged, and only the texts fall back
        // to unknown.
        const auto address = decode<VirtualAddress>(Bytes().u64(1).u16(2).u8(byte));
        EXPECT_EQ(static_cast<std::uint8_t>(address.segment_register), byte);
        EXPECT_EQ(address.segment_register_as_string(), "unknown");
        EXPECT_EQ(address.segment_as_string(), "unknown");
    }
}

TEST(Range, OrdersRangesThatKeyAMap) {
    std::map<Range<std::uint64_t>, int> map{{{1, 5}, 1}, {{1, 3}, 2}, {{0, 9}, 3}};
    std::vector<Range<std::uint64_t>> keys;
    for (const auto& [key, value] : map) keys.push_back(key);
    // The start decides first and the end breaks ties: {0, 9} leads despite its larger end, and
    // {1, 3} precedes {1, 5}.
    EXPECT_EQ(keys, (std::vector<Range<std::uint64_t>>{{0, 9}, {1, 3}, {1, 5}}));
    EXPECT_FALSE((Range<std::uint8_t>{1, 2} == Range<std::uint8_t>{1, 3}));
    EXPECT_EQ((Range<std::uint8_t>{}), (Range<std::uint8_t>{0, 0}));
}

TEST(LogicalAddressRange, BuildsSelectorAddresses) {
    const logical_address_range blank;
    EXPECT_EQ(blank.start.segment_register, SegmentRegister::selector);
    EXPECT_EQ(blank.end, VirtualAddress(std::uint16_t{0}, 0));
    // Arguments are selector index, start offset and length, so the end is 256 + 16 = 272 with the
    // same index.
    const logical_address_range range(35, 256, 16);
    EXPECT_EQ(range.start, VirtualAddress(std::uint16_t{35}, 256));
    EXPECT_EQ(range.end, VirtualAddress(std::uint16_t{35}, 272));
    // The end wraps like any other offset: 2^64 - 1 plus 2 is 1, so an end can be smaller than its
    // start.
    EXPECT_EQ(logical_address_range(1, ~std::uint64_t{0}, 2).end.offset, 1u);
    EXPECT_NE(range, logical_address_range(36, 256, 16));
}

TEST(DeviceRanges, CompareEveryFieldTagIncluded) {
    memory_range memory{"ram", PhysicalAddress(0x1000), 0x100, 0};
    memory_range tagged = memory;
    tagged.tag = 1;
    EXPECT_EQ(memory, (memory_range{"ram", PhysicalAddress(0x1000), 0x100, 0}));
    EXPECT_NE(memory, tagged);
    memory_range invalid = memory;
    // The flag counts through the equality of the embedded physical address, even though its
    // offset is unchanged.
    invalid.physical_address.valid = false;
    EXPECT_NE(memory, invalid);
    const port_range port{"com1", 0x3F8, 8, 0};
    EXPECT_EQ(port, (port_range{"com1", 0x3F8, 8, 0}));
    EXPECT_NE(port, (port_range{"com1", 0x3F8, 7, 0}));
    EXPECT_EQ(port_range{}, (port_range{"", 0, 0, 0}));
}

}  // namespace
}  // namespace tormo::test
