/*
 * Checks execution points, made of a run name, a sequence number and an instruction index, and the
 * ranges that start at one. A point is invalid only through its sequence number, and a range
 * derives its end from its own start, length and index. The sign of that index decides whether the
 * length counts sequences or instructions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "extracted/execution.h"

namespace tormo::test {
namespace {

using namespace tormo::extracted;

TEST(ExecutionPoint, DefaultIsInvalidAndSequenceZeroIsValid) {
    const execution_point point;
    EXPECT_FALSE(point.valid());
    EXPECT_EQ(point.run_name, "");
    // All ones marks the invalid point. Zero is an ordinary sequence number, valid even with an
    // empty name.
    EXPECT_EQ(point.sequence_identifier, ~std::uint64_t{0});
    EXPECT_EQ(point.instruction_index, 0);
    EXPECT_TRUE(execution_point("", 0, 0).valid());
    EXPECT_EQ(execution_point(3, 4), execution_point("Execution run", 3, 4));
}

TEST(ExecutionPoint, OrdersByRunThenSequenceThenInstruction) {
    EXPECT_TRUE(execution_point("b", 0, 0) > execution_point("a", 9, 0));
    // The index is signed, so -1 sorts before instruction 0 of the same sequence.
    EXPECT_TRUE(execution_point("a", 1, -1) < execution_point("a", 1, 0));
    EXPECT_TRUE(execution_point("a", 1, 0) <= execution_point("a", 1, 0));
    // An invalid point comes after every valid point of its run.
    EXPECT_TRUE(execution_point("a", ~std::uint64_t{0}, 0) > execution_point("a", 5, 100));
    // Names compare as unsigned bytes; a prefix comes first.
    EXPECT_TRUE(execution_point("\xff", 0, 0) > execution_point("a", 0, 0));
    EXPECT_TRUE(execution_point("ab", 0, 0) >= execution_point("a", 7, 7));
    EXPECT_NE(execution_point("a", 1, 2), execution_point("a", 1, 3));
}

TEST(ExecutionRange, ConstructorsPlaceRangeAndIndex) {
    const execution_range sequences(10, 3);
    // Without an index the range gets -1 and counts sequences.
    EXPECT_EQ(sequences, execution_range("Execution run", 10, 3, -1));
    EXPECT_EQ(sequences.begin(), execution_point("Execution run", 10, -1));
    const execution_range instructions(10, 3, 2);
    EXPECT_EQ(instructions.instruction_index, 2);
    EXPECT_EQ(instructions.range, 3u);
    const execution_range blank;
    // Unlike a blank point, a blank range starts at sequence 0 and is therefore valid.
    EXPECT_TRUE(blank.valid());
    EXPECT_EQ(blank, execution_range("", 0, 0, 0));
    EXPECT_FALSE(execution_range(~std::uint64_t{0}, 1).valid());
    EXPECT_NE(execution_range("r", 1, 2, 3), execution_range("r", 1, 3, 3));
}

TEST(ExecutionRange, EndIsThePointJustPastTheRange) {
    struct Case {
        execution_range range;
        execution_point end;
    };
    // A negative index moves the sequence, 10 + 3 = 13, and is carried over unchanged, -2 as well
    // as -1. An index of 0 or more moves instead: 2 + 3 = 5 in sequence 10. Sequences wrap too, so
    // 2^64 - 1 plus 2 ends at 1.
    const std::vector<Case> cases = {
        {{"r", 10, 3, -1}, {"r", 13, -1}},
        {{"r", 10, 3, 2}, {"r", 10, 5}},
        {{"r", 10, 3, -2}, {"r", 13, -2}},
        {{"r", ~std::uint64_t{0}, 2, -1}, {"r", 1, -1}},
        // Only the low 32 bits of the range count, and the sum wraps into the index.
        {{"r", 1, 0x100000005, 2}, {"r", 1, 7}},
        {{"r", 1, 1, INT32_MAX}, {"r", 1, INT32_MIN}},
        {{"r", 1, ~std::uint64_t{0}, 0}, {"r", 1, -1}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.range.end(), c.end);
}

}  // namespace
}  // namespace tormo::test
