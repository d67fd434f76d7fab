/*
 * Pins the byte encoding of taint results and the equality of the types that carry them. The
 * golden test fixes the layout, including the order in which map entries are written, whatever
 * order they were inserted in. The decoding tests show that unusual values and repeated keys are
 * accepted rather than refused. The equality tests change one thing at a time, so a comparison
 * that skips a member fails on its own line.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "extracted/taint_result.h"
#include "tests/cpp/extracted/golden.h"
#include "tests/cpp/extracted/register_slices.h"
#include "tests/cpp/util/wire_bytes.h"

namespace tormo::test {
namespace {

using namespace tormo::extracted;
using Markers = std::vector<std::uint64_t>;

TEST(TaintResults, GoldenBytes) {
    TaintState state;
    state.state_id = 0x77;
    // Inserted out of key order on purpose: the expected bytes list bytes(1, 4, 8), then bytes(2,
    // 0, 4), then whole(2). An entry with no markers is still written, with a zero count.
    state.taint_map.tainted_registers = {{whole(2), {1}}, {bytes(2, 0, 4), {2, 3}}, {bytes(1, 4, 8), {}}};
    // The range starting at 0x10 is written first. It encloses the other one, yet both stay
    // separate entries: ranges are keys here and are not merged.
    state.taint_map.tainted_memories = {{{0x20, 0x30}, {9}}, {{0x10, 0x40}, {8}}};
    TaintChange change;
    change.transition_id = 0x88;
    // A change holds two marker lists, each sent with its own count. For whole(3) that gives count
    // 0, then count 1 and marker 2; for bytes(3, 0, 1) it gives count 1 and marker 1, then count
    // 0.
    change.taint_diff.tainted_register_changes = {{whole(3), {{}, {2}}}, {bytes(3, 0, 1), {{1}, {}}}};
    change.taint_diff.tainted_memory_changes = {{{5, 6}, {{3}, {4}}}};
    run({
        golden("TaintState: slices with a range before the whole register", state,
               Bytes()
                   .u64(0x77)
                   .u64(3)
                   .u64(1)
                   .hex("01 04 08")
                   .u64(0)
                   .u64(2)
                   .hex("01 00 04")
                   .u64(2)
                   .u64(2)
                   .u64(3)
                   .u64(2)
                   .u8(0)
                   .u64(1)
                   .u64(1)
                   .u64(2)
                   .u64(0x10)
                   .u64(0x40)
                   .u64(1)
                   .u64(8)
                   .u64(0x20)
                   .u64(0x30)
                   .u64(1)
                   .u64(9)),
        golden("TaintChange", change,
               Bytes()
                   .u64(0x88)
                   .u64(2)
                   .u64(3)
                   .hex("01 00 01")
                   .u64(1)
                   .u64(1)
                   .u64(0)
                   .u64(3)
                   .u8(0)
                   .u64(0)
                   .u64(1)
                   .u64(2)
                   .u64(1)
                   .u64(5)
                   .u64(6)
                   .u64(1)
                   .u64(3)
                   .u64(1)
                   .u64(4)),
        golden("TaintProgress", TaintProgress{TaintProgress::Status::canceled, 42}, hex("02 2a 00 00 00 00 00 00 00")),
        golden("TaintWarningState", TaintWarningState{{1, 9}, {taint::TaintWarning(0x8002), taint::TaintWarning()}},
               Bytes().u64(1).u64(9).u64(2).hex("02 80 ff ff")),
    });
}

TEST(TaintResults, ReadValuesAreKeptAsSent) {
    const auto progress = decode<TaintProgress>(hex("07 01 00 00 00 00 00 00 00"));
    EXPECT_EQ(static_cast<std::uint8_t>(progress.status), 7);
    // The bytes 00 c0 are the little-endian code 0xC000. Decoding stores it without interpreting
    // it, although asking such a warning for its message throws.
    const auto warnings = decode<TaintWarningState>(Bytes().u64(0).u64(0).u64(1).hex("00 c0"));
    ASSERT_EQ(warnings.warnings.size(), 1u);
    EXPECT_EQ(warnings.warnings[0].code(), 0xC000);
    EXPECT_EQ(TaintProgress{}.status, TaintProgress::Status::not_started);
}

// A repeated key is no error: the later entry is dropped, as with a map's emplace. Its markers
// must still be consumed, or the entry for register 7 behind it would be read from the wrong
// position.
TEST(TaintMap, AKeyReadTwiceKeepsItsFirstMarkers) {
    struct Case {
        const char* name;
        RegisterSlice first;
        RegisterSlice second;
    };
    const std::vector<Case> cases = {
        {"the same slice twice", bytes(6, 1, 2), bytes(6, 1, 2)},
        {"two slices of one register without a range", whole(6), whole(6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto map = decode<TaintMap>(Bytes()
                                              .u64(3)
                                              .then(slice_bytes(c.first))
                                              .u64(1)
                                              .u64(10)
                                              .then(slice_bytes(c.second))
                                              .u64(1)
                                              .u64(20)
                                              .then(slice_bytes(bytes(7, 0, 0)))
                                              .u64(0)
                                              .u64(0));
        // Three entries were announced and two remain: the repeated key, and register 7, which
        // shows that reading went on correctly after the duplicate.
        ASSERT_EQ(map.tainted_registers.size(), 2u);
        EXPECT_EQ(map.tainted_registers.at(c.first), Markers{10});
    }
}

// Markers are a vector, so their order matters: {1, 2} and {2, 1} differ although they hold the
// same numbers. Keys sit in a sorted map, so the order of insertion has no effect on equality.
TEST(TaintMap, EqualityWalksEntriesInKeyOrderAndMarkersInTheirOrder) {
    TaintMap map;
    map.tainted_registers = {{whole(1), {1, 2}}, {bytes(1, 0, 2), {3}}};
    map.tainted_memories = {{{0, 8}, {4}}};
    TaintMap reordered_markers = map;
    reordered_markers.tainted_registers.at(whole(1)) = {2, 1};
    TaintMap one_more = map;
    // Adds a key with no markers. The entry alone makes the maps differ, so an empty marker list
    // is not the same as a missing key.
    one_more.tainted_memories[{8, 16}] = {};
    TaintMap whole_register_a;
    whole_register_a.tainted_registers = {{whole(4), {1}}};
    TaintMap whole_register_b;
    whole_register_b.tainted_registers = {{whole(4), {1}}};

    EXPECT_EQ(map, TaintMap(map));
    EXPECT_NE(map, reordered_markers);
    EXPECT_NE(map, one_more);
    EXPECT_EQ(whole_register_a, whole_register_b);
    // The extra parentheses keep the macro from splitting the braced values at their commas.
    EXPECT_EQ((TaintState{1, map}), (TaintState{1, map}));
    EXPECT_NE((TaintState{1, map}), (TaintState{2, map}));
}

TEST(TaintDiff, EqualityComparesGainedAndLostMarkersPerKey) {
    TaintDiff diff;
    diff.tainted_register_changes = {{bytes(1, 0, 1), {{1}, {2}}}};
    diff.tainted_memory_changes = {{{0, 1}, {{}, {3}}}};
    TaintDiff swapped = diff;
    // Both sides still hold markers 1 and 2 for this key, but in exchanged roles; comparing the
    // two lists as one set would miss it.
    swapped.tainted_register_changes.at(bytes(1, 0, 1)) = {{2}, {1}};
    EXPECT_EQ(diff, TaintDiff(diff));
    EXPECT_NE(diff, swapped);
    EXPECT_EQ((TaintChange{5, diff}), (TaintChange{5, diff}));
    EXPECT_NE((TaintChange{5, diff}), (TaintChange{6, diff}));
}

// The three unequal states differ from the first in the end of the range, in the code, and in the
// number of codes.
TEST(TaintWarningState, EqualityComparesRangeAndCodes) {
    const TaintWarningState state{{1, 2}, {taint::TaintWarning(3)}};
    EXPECT_EQ(state, (TaintWarningState{{1, 2}, {taint::TaintWarning(3)}}));
    EXPECT_NE(state, (TaintWarningState{{1, 3}, {taint::TaintWarning(3)}}));
    EXPECT_NE(state, (TaintWarningState{{1, 2}, {taint::TaintWarning(4)}}));
    EXPECT_NE(state, (TaintWarningState{{1, 2}, {}}));
}

}  // namespace
}  // namespace tormo::test
