/*
 * Pins down the byte layout of running_context and the answers of its address look-ups. The layout
 * test fills a context and spells out the expected bytes by hand; the decoding test goes the other
 * way, from bytes to a context. The look-up test puts a table of addresses to is_paged,
 * physical_address and read_byte over the chunks built by lookup_context, and the three need not
 * take their answer from the same chunk. Chunks are searched in list order, so the order in which
 * the fixture lists them is part of what is tested.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "extracted/running_context.h"
#include "tests/cpp/extracted/golden.h"
#include "tests/cpp/util/wire_bytes.h"

namespace tormo::test {
namespace {

using namespace tormo::extracted;

// The highest 64-bit address, 2^64 - 1. One more wraps to 0, which is what the chunks at the end
// of the address space are there to test.
constexpr std::uint64_t top = ~std::uint64_t{0};

// size is passed apart from bytes because the two may disagree: some chunks below hold fewer bytes
// than their size, and one has size 0 with 4 bytes. The designated initialisers must stay in the
// order in which memory_page_chunk declares its members.
memory_page_chunk chunk(const VirtualAddress& start, PhysicalAddress physical, std::uint64_t size, bool paged,
                        std::vector<std::uint8_t> bytes) {
    return {.logical_address = start,
            .physical_address = physical,
            .bytes = std::move(bytes),
            .size = size,
            .paged = paged};
}

// A physical address at offset that is not valid.
PhysicalAddress invalid(std::uint64_t offset) {
    // A PhysicalAddress made from a number is valid, so this starts from the default one, which is
    // not, and sets the offset alone.
    PhysicalAddress address;
    address.offset = offset;
    return address;
}

// size bytes counting up from first.
std::vector<std::uint8_t> counting(std::uint8_t first, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    // The cast keeps the low 8 bits, so the values start again at 0 after 255: counting(0, 0x1000)
    // runs through 0x00 to 0xFF sixteen times and its last byte, at index 0xFFF, is 0xFF.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

// The six containers travel in a fixed order: numeric, float and vector registers, ids,
// categories, pages. Each is led by a 64-bit count, so moving a member in the wire description
// changes these bytes even when the values stay the same.
TEST(RunningContext, GoldenBytes) {
    running_context context;
    // Inserted out of name order: the maps travel sorted by name.
    context.numeric_registers["rip"] = {symbolic_type::register_internal, 0x401000, "%016x", 0x5A, true};
    context.numeric_registers["rax"] = {symbolic_type::register_all_purpose, 0x1122, "%x", 0, false};
    context.float_registers["st0"] = {"1.5", "%f", true};
    // The explicit length 3 keeps the zero byte in the middle; built from the literal alone, the
    // string would stop after 0x01.
    context.vector_registers["xmm0"] = {std::string("\x01\x00\x02", 3), "%v", false};
    // An id need not belong to a register in the maps above: custom appears here only.
    context.register_ids = {{"rip", 16}, {"rax", 0}, {"custom", 99999}};
    // Categories are written as 32-bit numbers: general_purpose is 0, condensed_flags 2, flags 3
    // and unknown 13. In name order, eflags, odd, rax, rflags, that gives 3, 13, 0, 2.
    context.register_categories = {{"rflags", register_category::condensed_flags},
                                   {"eflags", register_category::flags},
                                   {"rax", register_category::general_purpose},
                                   {"odd", register_category::unknown}};
    // The byte count and the size are separate on the wire. The first chunk writes 4 for both; the
    // second writes count 0, no bytes, and then size 0x1000.
    context.memory_pages = {
        chunk(VirtualAddress(0x7000), PhysicalAddress(0x3000), 4, true, {0xDE, 0xAD, 0xBE, 0xEF}),
        chunk(VirtualAddress(std::uint16_t{0x2B}, 0x8000), PhysicalAddress(), 0x1000, false, {}),
    };
    const Bytes context_bytes = Bytes()
                                    .u64(2)
                                    .str("rax")
                                    .u32(8)
                                    .u64(0x1122)
                                    .str("%x")
                                    .u8(0)
                                    .u8(0)
                                    .str("rip")
                                    .u32(14)
                                    .u64(0x401000)
                                    .str("%016x")
                                    .u8(0x5A)
                                    .u8(1)
                                    .u64(1)
                                    .str("st0")
                                    .str("1.5")
                                    .str("%f")
                                    .u8(1)
                                    .u64(1)
                                    .str("xmm0")
                                    .u64(3)
                                    .hex("01 00 02")
                                    .str("%v")
                                    .u8(0)
                                    .u64(3)
                                    .str("custom")
                                    .u64(99999)
                                    .str("rax")
                                    .u64(0)
                                    .str("rip")
                                    .u64(16)
                                    .u64(4)
                                    .str("eflags")
                                    .u32(3)
                                    .str("odd")
                                    .u32(13)
                                    .str("rax")
                                    .u32(0)
                                    .str("rflags")
                                    .u32(2)
                                    .u64(2)
                                    .then(virtual_address(0x7000, 0, 1))
                                    .then(physical_address(1, 0x3000))
                                    .u64(4)
                                    .hex("de ad be ef")
                                    .u64(4)
                                    .u8(1)
                                    .then(virtual_address(0x8000, 0x2B, 0))
                                    .then(physical_address(0, 0))
                                    .u64(0)
                                    .u64(0x1000)
                                    .u8(0);
    // Empty containers leave just their 64-bit counts, 48 zero bytes in all.
    const Bytes empty_context = Bytes().zeros(6 * 8);
    // running_context_range adds no bytes of its own: its two contexts follow each other directly,
    // so the expected bytes are the two sequences built above, joined.
    run({
        golden("numeric_register", numeric_register{symbolic_type::register_flag, 0x0102030405060708, "b", 0x7F, true},
               Bytes().u32(15).u64(0x0102030405060708).str("b").u8(0x7F).u8(1)),
        golden("float_register", float_register{"2.0", "%g", true}, Bytes().str("2.0").str("%g").u8(1)),
        golden("vector_register", vector_register{"v", "", false}, Bytes().str("v").str("").u8(0)),
        golden("empty running_context", running_context{}, empty_context),
        golden("running_context with every map and two chunks", context, context_bytes),
        golden("running_context_range", running_context_range{context, {}},
               Bytes().then(context_bytes).then(empty_context)),
    });
}

// The second rax, with value 2, must be read in full to keep the reader in step, but it does not
// replace the first. After the two numeric entries come zero counts for float registers, vector
// registers and ids, then one category and no pages.
TEST(RunningContext, ReadingKeepsTheFirstEntryOfANameAndCategoriesAsSent) {
    const auto context = decode<running_context>(Bytes()
                                                     .u64(2)
                                                     .str("rax")
                                                     .u32(8)
                                                     .u64(1)
                                                     .str("")
                                                     .u8(0)
                                                     .u8(1)
                                                     .str("rax")
                                                     .u32(8)
                                                     .u64(2)
                                                     .str("")
                                                     .u8(0)
                                                     .u8(1)
                                                     .u64(0)
                                                     .u64(0)
                                                     .u64(0)
                                                     .u64(1)
                                                     .str("r")
                                                     .u32(0x40)
                                                     .u64(0));
    ASSERT_EQ(context.numeric_registers.size(), 1u);
    EXPECT_EQ(context.numeric_registers.at("rax").value, 1u);
    // The number 0x40 is kept as sent and not turned into register_category::unknown, which is 13.
    EXPECT_EQ(static_cast<std::uint32_t>(context.register_categories.at("r")), 0x40u);
}

// No initialisers are given for the const objects, so the checks see the types' own defaults.
// Without those, numbers such as value and size would be indeterminate.
TEST(RunningContext, NewRegistersStartUndefinedAndZero) {
    const numeric_register numeric;
    EXPECT_EQ(numeric.type, symbolic_type::unknown);
    EXPECT_EQ(numeric.value, 0u);
    EXPECT_EQ(numeric.extra_flag, 0);
    EXPECT_FALSE(numeric.defined);
    EXPECT_FALSE(float_register{}.defined);
    EXPECT_FALSE(vector_register{}.defined);
    const memory_page_chunk page;
    EXPECT_EQ(page.logical_address, VirtualAddress());
    EXPECT_EQ(page.physical_address, PhysicalAddress());
    EXPECT_EQ(page.size, 0u);
    EXPECT_FALSE(page.paged);
}

// Equality here is by identity, not by content: copy holds the same fields and still differs from
// page. A chunk read back from bytes is therefore not == to the one written, and comparing
// contents takes a walk over the fields.
TEST(MemoryPageChunk, EqualOnlyToItself) {
    const memory_page_chunk page = chunk(VirtualAddress(1), PhysicalAddress(2), 1, true, {3});
    const memory_page_chunk copy = page;
    EXPECT_TRUE(page == page);
    EXPECT_FALSE(page == copy);
    EXPECT_TRUE(page != copy);
}

// One context holding every kind of chunk the look-ups must tell apart.
running_context lookup_context() {
    // This has the same offset as the linear chunk at 0x1000, so a look-up comparing offsets alone
    // would pick the wrong chunk: ds with 0x1005 must give 0xB005 and byte 0x15, not 0x5005 and
    // 0xA5.
    VirtualAddress ds_with_index(SegmentRegister::ds, 0x1000);
    ds_with_index.segment_index = 7;  // not looked at for any register but selector
    running_context context;
    // List order matters in two places. At 0x3000 the unpaged chunk comes first; swapping the pair
    // would turn is_paged true. The last two chunks overlap from top - 0x7FF upwards and the
    // earlier one must answer: the last address gives 0xA000 + 0xFFF = 0xAFFF, not 0xC000 + 0x7FF
    // = 0xC7FF.
    context.memory_pages = {
        chunk(VirtualAddress(0x1000), PhysicalAddress(0x5000), 0x10, true, counting(0xA0, 0x10)),
        chunk(VirtualAddress(std::uint16_t{0x33}, 0x2000), PhysicalAddress(0x6000), 4, true, counting(0xB0, 4)),
        chunk(ds_with_index, PhysicalAddress(0xB000), 0x10, true, counting(0x10, 0x10)),
        // Unpaged, then paged, over the same addresses.
        chunk(VirtualAddress(0x3000), PhysicalAddress(0x7000), 8, false, counting(0xC0, 8)),
        chunk(VirtualAddress(0x3000), PhysicalAddress(0x8000), 8, true, counting(0xD0, 8)),
        chunk(VirtualAddress(0x4000), PhysicalAddress(0x4000), 4, false, counting(0xE0, 4)),
        chunk(VirtualAddress(0x5000), PhysicalAddress(0x5000), 0, true, counting(0xF0, 4)),
        // A paged chunk without a physical address, holding fewer bytes than its size.
        chunk(VirtualAddress(0x6000), invalid(0x9000), 0x10, true, counting(0x60, 4)),
        // The top page: it ends exactly at 2^64.
        chunk(VirtualAddress(top - 0xFFF), PhysicalAddress(0xA000), 0x1000, true, counting(0, 0x1000)),
        // A size that runs 0x800 bytes past 2^64, as only a script or a faulty server makes it.
        chunk(VirtualAddress(top - 0x7FF), PhysicalAddress(0xC000), 0x1000, true, counting(0, 0x1000)),
    };
    return context;
}

TEST(RunningContext, LookUps) {
    struct Case {
        const char* name;
        VirtualAddress address;
        // Decided by the first chunk that holds the address, paged or not, whereas physical and
        // byte come from the first paged chunk that holds it. At 0x3003 this gives false together
        // with 0x8003 and 0xD3.
        bool paged;
        PhysicalAddress physical;  // {} when no paged chunk holds the address
        // 0 when no paged chunk holds the address, or when the one that does has no byte stored
        // there. The chunk at 0x4000 stores 0xE1 for 0x4001, but it is unpaged, so 0 is expected.
        unsigned char byte;
    };
    // The last rows guard against unsigned wrap-around. For the top page start + size is 0, so
    // testing address < start + size would reject the whole page. Testing only address - start <
    // size errs the other way: for 0x10 and the last chunk the difference wraps to 0x810, which is
    // below 0x1000. The address must also be at or above the start.
    const std::vector<Case> cases = {
        {"first byte of a chunk", VirtualAddress(0x1000), true, PhysicalAddress(0x5000), 0xA0},
        {"last byte of a chunk", VirtualAddress(0x100F), true, PhysicalAddress(0x500F), 0xAF},
        {"one past the end", VirtualAddress(0x1010), false, {}, 0},
        {"one before the start", VirtualAddress(0x0FFF), false, {}, 0},
        {"selector with the same index", VirtualAddress(std::uint16_t{0x33}, 0x2002), true, PhysicalAddress(0x6002),
         0xB2},
        {"selector with another index", VirtualAddress(std::uint16_t{0x34}, 0x2002), false, {}, 0},
        {"linear address over a selector chunk", VirtualAddress(0x2002), false, {}, 0},
        {"ds chunk: its index is not looked at", VirtualAddress(SegmentRegister::ds, 0x1005), true,
         PhysicalAddress(0xB005), 0x15},
        {"another segment register", VirtualAddress(SegmentRegister::cs, 0x1005), false, {}, 0},
        {"unpaged chunk first, paged chunk after", VirtualAddress(0x3003), false, PhysicalAddress(0x8003), 0xD3},
        {"only an unpaged chunk", VirtualAddress(0x4001), false, {}, 0},
        {"chunk of size 0", VirtualAddress(0x5000), false, {}, 0},
        {"no physical address: the offset is still worked out", VirtualAddress(0x6002), true, invalid(0x9002), 0x62},
        {"inside the size, past the bytes held", VirtualAddress(0x6008), true, invalid(0x9008), 0},
        {"last byte of the size", VirtualAddress(0x600F), true, invalid(0x900F), 0},
        {"start of the top page", VirtualAddress(top - 0xFFF), true, PhysicalAddress(0xA000), 0x00},
        {"last address of all", VirtualAddress(top), true, PhysicalAddress(0xAFFF), 0xFF},
        {"address 0: the top page does not wrap", VirtualAddress(0), false, {}, 0},
        {"a chunk running past 2^64 holds no address below its start", VirtualAddress(0x10), false, {}, 0},
    };
    const running_context context = lookup_context();
    for (const auto& c : cases) {
        // Adds the row's name to a failure message, since the rows share the same check lines.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(context.is_paged(c.address), c.paged);
        const PhysicalAddress physical = context.physical_address(c.address);
        // The two fields are checked apart because an address that is not valid still carries an
        // offset: 0x6002 gives 0x9000 + 2 = 0x9002 with valid false.
        EXPECT_EQ(physical.valid, c.physical.valid);
        EXPECT_EQ(physical.offset, c.physical.offset);
        EXPECT_EQ(context.read_byte(c.address), c.byte);
    }
}

// With no chunks the answers are the defaults. A 0 from read_byte therefore does not tell absent
// memory from a stored zero, such as the first byte of the top page above.
TEST(RunningContext, EmptyContextAnswersNothing) {
    const running_context context;
    EXPECT_FALSE(context.is_paged(VirtualAddress(0)));
    EXPECT_EQ(context.physical_address(VirtualAddress(0)), PhysicalAddress());
    EXPECT_EQ(context.read_byte(VirtualAddress(0)), 0);
}

// A read must be bounded by the bytes held, not by size. The chunk claims 2^64 - 1 bytes and holds
// one, so offsets 1 and top - 1 both lie inside its size and still give 0.
TEST(RunningContext, ChunkWithFarFewerBytesThanItsSizeIsNotReadPast) {
    running_context context;
    context.memory_pages = {chunk(VirtualAddress(0), PhysicalAddress(0), top, true, {0x42})};
    EXPECT_EQ(context.read_byte(VirtualAddress(0)), 0x42);
    EXPECT_EQ(context.read_byte(VirtualAddress(1)), 0);
    EXPECT_EQ(context.read_byte(VirtualAddress(top - 1)), 0);
}

}  // namespace
}  // namespace tormo::test
