/*
 * Pins the byte encoding of taint requests and the reading, comparing and ordering of register
 * slices. Expected bytes are spelled out field by field, so a change in field order, width or
 * presence flag shows up as a mismatch. The slice tests add what the encodings alone do not show:
 * which flags are accepted, what a failed read leaves behind, and that the order is fit for
 * sorting and sorted containers. The tests share no state and may run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "extracted/taint_request.h"
#include "tests/cpp/extracted/golden.h"
#include "tests/cpp/extracted/register_slices.h"
#include "tests/cpp/util/wire_bytes.h"

namespace tormo::test {
namespace {

using namespace tormo::extracted;

// A slice is a 64-bit register id, a flag byte and, when the flag is set, two one-byte bounds: 11
// bytes for bytes(3, 0, 4), 9 for whole(3). Lists and maps start with a 64-bit count, optionals
// with a flag byte, and enumerations take one byte.
TEST(TaintRequests, GoldenBytes) {
    TaintBuilder builder;
    builder.tainted_range = {0x100, 0x200};
    builder.propagation_direction = PropagationDirection::backward;
    builder.result_granularity = ResultGranularity::block;
    // Inserted in another order than the names sort in; upper case sorts first.
    builder.tainted_data["b"] = {{whole(7)}, {}};
    builder.tainted_data["a"] = {{}, {{0x10, 0x20}}};
    // Empty data still travels under its name, as two zero counts. The byte 0x42 puts "B" ahead of
    // "a" (0x61) and "b" (0x62).
    builder.tainted_data["B"] = {};

    TaintQuery everything;
    everything.type = TaintQuery::Type::change;
    everything.range = Range<std::uint64_t>{0x10, 0x20};
    everything.resume_at = 0x30;
    everything.take_n = 0x40;
    everything.markers = std::vector<std::uint64_t>{7, 8};
    everything.tainted_date = TaintedData{{bytes(3, 0, 4), whole(5)}, {{0x1000, 0x1010}}};
    everything.order = TaintResultOrder::backward;

    TaintQuery only_markers;
    only_markers.markers = std::vector<std::uint64_t>{5};
    TaintQuery empty_markers;
    // An engaged but empty list must stay distinct from an absent one: it sends flag 1 and a zero
    // count of 8 bytes, which makes 15 bytes instead of the default 7.
    empty_markers.markers = std::vector<std::uint64_t>{};

    run({
        golden("slice of register 3", bytes(3, 0, 4), hex("03 00 00 00 00 00 00 00 01 00 04")),
        golden("whole register 3", whole(3), hex("03 00 00 00 00 00 00 00 00")),
        golden("TaintedData", TaintedData{{bytes(1, 2, 3), whole(4)}, {{0x11, 0x22}, {0x33, 0x44}}},
               Bytes().u64(2).u64(1).hex("01 02 03").u64(4).u8(0).u64(2).u64(0x11).u64(0x22).u64(0x33).u64(0x44)),
        golden("default TaintBuilder: 26 bytes", TaintBuilder{}, Bytes().zeros(16).u8(2).zeros(8).u8(0)),
        golden("TaintBuilder: names in byte order", builder,
               Bytes()
                   .u64(0x100)
                   .u64(0x200)
                   .u8(1)
                   .u64(3)
                   .str("B")
                   .u64(0)
                   .u64(0)
                   .str("a")
                   .u64(0)
                   .u64(1)
                   .u64(0x10)
                   .u64(0x20)
                   .str("b")
                   .u64(1)
                   .u64(7)
                   .u8(0)
                   .u64(0)
                   .u8(1)),
        golden("default TaintQuery: seven zero bytes", TaintQuery{}, Bytes().zeros(7)),
        golden("TaintQuery with markers [5] only", only_markers,
               hex("00 00 00 00 01 01 00 00 00 00 00 00 00 05 00 00 00 00 00 00 00 00 00")),
        golden("TaintQuery with engaged empty markers", empty_markers, Bytes().zeros(4).u8(1).zeros(8).zeros(2)),
        golden("TaintQuery with every optional", everything,
               Bytes()
                   .u8(1)
                   .u8(1)
                   .u64(0x10)
                   .u64(0x20)
                   .u8(1)
                   .u64(0x30)
                   .u8(1)
                   .u64(0x40)
                   .u8(1)
                   .u64(2)
                   .u64(7)
                   .u64(8)
                   .u8(1)
                   .u64(2)
                   .u64(3)
                   .hex("01 00 04")
                   .u64(5)
                   .u8(0)
                   .u64(1)
                   .u64(0x1000)
                   .u64(0x1010)
                   .u8(3)),
    });
}

TEST(TaintRequests, DefaultsAndEnumerationsOutsideTheirTablesAreSentAsTheyAre) {
    // This default is why a default builder sends 2, not 0, right after its 16 bytes of range.
    EXPECT_EQ(TaintBuilder{}.propagation_direction, PropagationDirection::error);
    EXPECT_EQ(RegisterSlice{}.reg, arch::Register(0));
    EXPECT_FALSE(RegisterSlice{}.slice);
    TaintQuery query;
    // Neither number is checked on encoding: 9 comes out as the first byte and 0xFE as the last,
    // around the zero flags of five absent optionals.
    query.type = static_cast<TaintQuery::Type>(9);
    query.order = static_cast<TaintResultOrder>(0xFE);
    EXPECT_EQ(dump(encode(query)), dump(hex("09 00 00 00 00 00 fe")));
}

// The flag here is 2, yet the result equals bytes(3, 1, 2), which is written with flag 1. Reading
// and writing again therefore need not give back the same bytes.
TEST(RegisterSlice, ReadsAnyNonZeroFlagAsASlice) {
    const auto slice = decode<RegisterSlice>(hex("03 00 00 00 00 00 00 00 02 01 02"));
    EXPECT_EQ(slice, bytes(3, 1, 2));
}

// The register id is refused after the slice has been stored, so the target ends up mixed:
// register 9 from before, range {1, 2} from the input. A caller that catches the exception cannot
// count on an untouched target.
TEST(RegisterSlice, UnknownRegisterFailsWithItsSliceStoredAndTheRegisterUnchanged) {
    util::deserializer_string in(Bytes().u64(5000).hex("01 01 02"));
    RegisterSlice target = whole(9);
    // The inner catch checks the message, then rethrows so that EXPECT_THROW still sees the
    // exception's type.
    EXPECT_THROW(
        {
            try {
                util::deserialize(in, target);
            } catch (const std::out_of_range& e) {
                EXPECT_STREQ(e.what(), "The requested register id is out of range");
                throw;
            }
        },
        std::out_of_range);
    EXPECT_EQ(target.reg, arch::Register(9));
    ASSERT_TRUE(target.slice);
    EXPECT_EQ(*target.slice, (Range<std::uint8_t>{1, 2}));
}

// Slices sort by register, then those with a range before the whole register, then by begin and
// end. This is the opposite of std::optional's own comparison, which puts the empty value first.
// Bounds compare as plain numbers, even when begin exceeds end as in bytes(1, 2, 0).
TEST(RegisterSlice, OrderPutsSlicesWithARangeBeforeTheWholeRegister) {
    // Sorted by hand.
    const std::vector<RegisterSlice> sorted = {
        bytes(1, 0, 4), bytes(1, 1, 4), bytes(1, 1, 8), bytes(1, 2, 0),   bytes(1, 0xFF, 0xFF),
        whole(1),       bytes(2, 0, 0), whole(2),       bytes(900, 0, 1), whole(900),
    };
    std::vector<RegisterSlice> shuffled(sorted.rbegin(), sorted.rend());
    // Rotating the reversed list by three makes bytes(2, 0, 0) the first element, so the input is
    // neither sorted nor simply reversed.
    std::rotate(shuffled.begin(), shuffled.begin() + 3, shuffled.end());
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, sorted);
}

TEST(RegisterSlice, OrderIsAStrictWeakOrderWhoseEquivalenceIsEquality) {
    // This slice held a range before the reset; whatever it held must not tell it apart from
    // whole(2).
    RegisterSlice unset_again = bytes(2, 1, 2);
    unset_again.slice.reset();
    const std::vector<RegisterSlice> slices = {
        whole(1),       whole(1), bytes(1, 1, 2), bytes(1, 1, 2), bytes(1, 2, 1),
        bytes(1, 1, 3), whole(2), unset_again,    bytes(2, 0, 0), bytes(2, 1, 2),
    };
    for (const auto& a : slices) {
        EXPECT_FALSE(a < a);
        for (const auto& b : slices) {
            EXPECT_FALSE(a < b && b < a);
            EXPECT_EQ(a == b, !(a < b) && !(b < a));
            for (const auto& c : slices) {
                // `!p || q` reads as "p implies q": transitivity of less-than here, and of
                // equivalence below. std::sort and std::map have undefined behaviour when the
                // comparison lacks either.
                EXPECT_TRUE(!(a < b && b < c) || a < c);
                const bool ab_equivalent = !(a < b) && !(b < a);
                const bool bc_equivalent = !(b < c) && !(c < b);
                EXPECT_TRUE(!(ab_equivalent && bc_equivalent) || (!(a < c) && !(c < a)));
            }
        }
    }
    EXPECT_EQ(whole(2), unset_again);
    EXPECT_NE(bytes(1, 1, 2), whole(1));
    EXPECT_NE(whole(1), bytes(1, 1, 2));
}

}  // namespace
}  // namespace tormo::test
