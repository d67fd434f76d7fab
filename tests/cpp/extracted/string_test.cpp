/*
 * Covers the defaults and constructors of the two string queries and the equality of String. The
 * direction depends on how a query is made, ascending by default and descending through a
 * constructor, so replacing one form by the other reverses the order asked for.
 */
#include <gtest/gtest.h>

#include "extracted/string.h"

namespace tormo::test {
namespace {

using namespace tormo::extracted;

TEST(StringsQueries, DefaultsAscendWhileConstructedQueriesDescend) {
    const StringsContainQuery contain;
    EXPECT_EQ(contain.take, 0u);
    EXPECT_EQ(contain.direction, QueryDirection::Ascending);
    EXPECT_FALSE(contain.starting_key.valid);
    EXPECT_EQ(contain.pattern, "");
    const StringsRangeQuery range;
    EXPECT_EQ(range.direction, QueryDirection::Ascending);
    EXPECT_EQ(range.range.begin, 0u);
    EXPECT_EQ(range.range.end, 0u);

    const StringsContainQuery contain_made("abc", 10);
    EXPECT_EQ(contain_made.direction, QueryDirection::Descending);
    EXPECT_EQ(contain_made.take, 10u);
    EXPECT_FALSE(contain_made.starting_key.valid);
    // The range query's own key is valid, unlike the contain query's.
    const StringsRangeQuery range_made(TransitionRange(5, 9), 10);
    EXPECT_EQ(range_made.direction, QueryDirection::Descending);
    EXPECT_TRUE(range_made.starting_key.valid);
    // Valid with transition_id 0, so a zero id must not be read as a missing key; the valid flag
    // decides.
    EXPECT_EQ(range_made.starting_key.transition_id, 0u);

    const StringsResumeKey key{true, 7, 8};
    const StringsContainQuery contain_keyed("x", 1, key);
    EXPECT_EQ(contain_keyed.starting_key.row_id, 8u);
    EXPECT_EQ(contain_keyed.direction, QueryDirection::Descending);
    // A key passed in replaces the constructor's own valid one, even when it is not valid itself.
    const StringsRangeQuery range_keyed(TransitionRange(1, 2), 1, StringsResumeKey{});
    EXPECT_FALSE(range_keyed.starting_key.valid);
    EXPECT_EQ(range_keyed.direction, QueryDirection::Descending);
}

TEST(String, EqualityComparesEveryFieldAddressesByTheirOwnRule) {
    String a{.id = 1,
             .data = "d",
             .first_access = 2,
             .last_access = 3,
             .address = VirtualAddress(SegmentRegister::ds, 4),
             .size = 5,
             .is_utf16 = false};
    String b = a;
    // The index is ignored for a ds address but counts for the selector addresses below, where 1
    // and 2 differ at the same offset.
    b.address.segment_index = 9;
    EXPECT_EQ(a, b);
    a.address = VirtualAddress(std::uint16_t{1}, 4);
    b.address = VirtualAddress(std::uint16_t{2}, 4);
    EXPECT_NE(a, b);
    b = a;
    b.is_utf16 = true;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tormo::test
