/*
 * Checks equality of the operating-system values and how a Context is read from bytes. The
 * equality tests copy a value, change some fields and compare again, which shows where a
 * comparison looks at everything and where it leaves fields out. The Context tests feed
 * hand-packed register entries through a string reader, then examine both the register map and,
 * after a failure, how far the reader got.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

#include "extracted/ossi.h"
#include "tests/cpp/util/wire_bytes.h"

namespace tormo::test {
namespace {

using namespace tormo::extracted;

TEST(Process, EqualityComparesEveryField) {
    const Process process{.valid = true, .asid = 1, .ppid = 2, .pid = 3, .name = "a"};
    EXPECT_EQ(process, Process(process));
    Process swapped = process;
    // Swapping keeps the same set of numbers, so the comparison must match each field with its own
    // counterpart.
    std::swap(swapped.pid, swapped.ppid);
    EXPECT_NE(process, swapped);
    Process renamed = process;
    renamed.name = "b";
    EXPECT_NE(process, renamed);
}

TEST(Symbol, EqualityIgnoresNamePrototypeAndAuxValue) {
    const Symbol symbol{.valid = true, .source_name = "s", .rva = 0, .name = "n", .prototype = "p", .aux_value = 1};
    EXPECT_EQ(symbol, Symbol(symbol));
    Symbol other = symbol;
    // Three fields change at once and equality must still hold; only the later change of rva
    // breaks it.
    other.name = "m";
    other.prototype = "q";
    other.aux_value = 2;
    EXPECT_EQ(symbol, other);
    other.rva = 1;
    EXPECT_NE(symbol, other);
}

TEST(MemoryAreasAndRegions, CompareBeginAndSize) {
    EXPECT_NE((PhysicalMemoryRegion{1, 2}), (PhysicalMemoryRegion{1, 3}));
    EXPECT_EQ((PhysicalMemoryRegion{1, 0}), (PhysicalMemoryRegion{1, 0}));
    const MappedBinary one{.binary_id = "b", .base_address = 1, .memory_areas = {{1, 2}}};
    MappedBinary two = one;
    two.memory_areas.push_back({3, 4});
    EXPECT_NE(one, two);
    EXPECT_EQ(one, MappedBinary(one));
    MappedBinary moved = one;
    moved.base_address = 2;
    EXPECT_NE(one, moved);
}

TEST(Context, RegisterListedTwiceKeepsItsLastBytes) {
    // Register 5 comes first with 11 and again with 22 33. The later entry replaces the earlier
    // one whole, without appending, and register 6 keeps an empty value.
    util::deserializer_string in(
        Bytes().u64(7).u64(3).u64(5).u64(1).hex("11").u64(6).u64(0).u64(5).u64(2).hex("22 33"));
    Context context;
    util::deserialize(in, context);
    EXPECT_EQ(context.asid, 7u);
    const std::map<arch::Register, std::vector<std::uint8_t>> expected{
        {arch::Register(5), {0x22, 0x33}},
        {arch::Register(6), {}},
    };
    EXPECT_EQ(context.registers, expected);
}

TEST(Context, UnknownRegisterFailsAfterItsBytesKeepingTheEntriesBefore) {
    util::deserializer_string in(
        Bytes().u64(1).u64(3).u64(0).u64(1).hex("aa").u64(5000).u64(2).hex("bb cc").u64(1).u64(1).hex("dd"));
    Context context;
    try {
        util::deserialize(in, context);
        ADD_FAILURE() << "an unknown register id was accepted";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "The requested register id is out of range");
    }
    // Reading is not undone on failure: register 0 stays in the map, so a caller that catches the
    // exception holds a partly filled Context.
    EXPECT_EQ(context.registers.size(), 1u);
    EXPECT_EQ(context.registers.at(arch::Register(0)), std::vector<std::uint8_t>{0xAA});
    // The third entry is still unread: 8 + 8 + 1 bytes.
    EXPECT_EQ(in.bytes_left(), 17u);
}

}  // namespace
}  // namespace tormo::test
