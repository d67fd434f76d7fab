/*
 * Compares the live register table with expected rows supplied by the tests. Expected bases and
 * offsets come from following parent ids through the golden rows, so the tree code under test is
 * not used to predict its own answers.
 */
#include "tests/cpp/arch/golden_rows.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "arch/register_tree.h"

namespace tormo::arch::golden {

void expect_golden_rows(std::span<const GoldenRow> rows) {
    std::map<std::uint64_t, const GoldenRow*> by_id;
    for (const GoldenRow& row : rows) by_id[row.id] = &row;
    // Repeated ids collapse into one map entry, which makes the map smaller than the span.
    ASSERT_EQ(by_id.size(), rows.size()) << "an id is listed twice";

    // The outermost ancestor and the bit position inside it, from the golden parents alone.
    auto expected_base = [&](const GoldenRow& row) {
        std::pair<std::uint64_t, std::uint64_t> base{row.id, 0};
        // Both negative markers end the climb. With 2 at bit 8 of 1, and 1 at bit 0 of root 0, row
        // 2 gives base 0 and offset 8. An ancestor that is not listed makes at() throw.
        for (const GoldenRow* at = &row; at->parent >= 0; at = by_id.at(static_cast<std::uint64_t>(at->parent))) {
            base.second += at->bit_offset;
            base.first = static_cast<std::uint64_t>(at->parent);
        }
        return base;
    };

    for (const GoldenRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.id << " " << row.name);
        Register r(row.id);
        EXPECT_EQ(r.name(), row.name);
        EXPECT_EQ(r.size_bits(), row.size_bits);
        EXPECT_EQ(r.category(), row.category);

        auto [base, base_offset] = r.base_register();
        auto [expected_base_id, expected_offset] = expected_base(row);
        EXPECT_EQ(base.id(), expected_base_id);
        EXPECT_EQ(base_offset, expected_offset);
        EXPECT_EQ(r.is_base_register(), row.parent < 0);

        if (row.parent == no_tree) {
            EXPECT_EQ(r.tree(), nullptr);
            EXPECT_EQ(r.node(), nullptr);
            continue;
        }
        // A failed ASSERT returns from the function, so later rows go unchecked, but the null node
        // is never dereferenced.
        ASSERT_NE(r.node(), nullptr);
        EXPECT_EQ(r.tree(), Register(expected_base_id).tree());
        if (row.parent == tree_root) {
            EXPECT_EQ(r.node()->parent(), nullptr);
        } else {
            ASSERT_NE(r.node()->parent(), nullptr);
            EXPECT_EQ(r.node()->parent()->reg().id(), static_cast<std::uint64_t>(row.parent));
            EXPECT_EQ(r.node()->bit_offset(), row.bit_offset);
        }
    }
}

void expect_named_constants(std::span<const NamedConstant> constants) {
    for (const NamedConstant& c : constants) {
        EXPECT_EQ(c.constant.id(), c.id) << c.name;
        EXPECT_EQ(c.constant.name(), c.name) << c.id;
    }
}

}  // namespace tormo::arch::golden
