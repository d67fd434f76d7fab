/*
 * Runs each processor description's register filler alone on a fresh table and compares what it
 * wrote with hand-written totals. The rows of the expected table carry the data through both
 * tests: the first looks inside one description at a time, the second chains their id ranges end
 * to end. The first test also reads the global register table through Register, as the reference
 * for tree pointers.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "arch/descriptions.h"
#include "arch/register.h"

namespace tormo::arch {
namespace {

using C = Register::Category;

// The counts in categories add up to count, and a category with no registers is left out; x87 has
// 33 + 8 + 14 = 55.
struct DescriptionCase {
    const char* name;
    void (*initialize_registers)(RegisterInfo*);
    std::uint64_t first_id;
    std::uint64_t count;
    std::size_t trees;
    std::size_t rows_in_trees;
    std::map<C, std::size_t> categories;
};

// clang-format off: one row per description, its categories last.
const DescriptionCase descriptions[] = {
    {"amd64", desc::Amd64::initialize_registers, 0, 141, 18, 91,
     {{C::general_purpose, 68}, {C::pc, 3}, {C::segment_register, 6}, {C::control_register, 16},
      {C::debug_register, 16}, {C::special_purpose, 11}, {C::simd, 1}, {C::condensed_flags, 3}, {C::flags, 17}}},
    {"x87", desc::X87::initialize_registers, 141, 55, 9, 31, {{C::fpu, 33}, {C::simd, 8}, {C::fpu_flags, 14}}},
    {"sse2", desc::Sse2::initialize_registers, 196, 121, 33, 113,
     {{C::simd, 97}, {C::control_register, 8}, {C::simd_flags, 16}}},
    {"msr", desc::Msr::initialize_registers, 317, 256, 0, 0, {{C::msr_register, 256}}},
    {"aarch32", desc::AArch32::initialize_registers, 573, 22, 1, 6,
     {{C::general_purpose, 15}, {C::condensed_flags, 1}, {C::pc, 1}, {C::flags, 5}}},
    {"aarch64", desc::AArch64::initialize_registers, 595, 331, 63, 303,
     {{C::general_purpose, 75}, {C::msr_register, 25}, {C::condensed_flags, 1}, {C::pc, 1}, {C::flags, 5},
      {C::simd, 224}}},
};
// clang-format on

bool is_blank(const RegisterInfo& row) {
    // A blank row already counts as general_purpose, so the category alone cannot tell it from a
    // written one.
    return row.name.empty() && row.size_bits == 0 && row.tree == nullptr && row.category == C::general_purpose;
}

// Each description, run alone on a blank table, writes exactly its own id range, with
// unique names, the expected trees and categories, and the same trees as the load-time fill.
TEST(Descriptions, EachWritesItsOwnRangeAndNothingElse) {
    for (const DescriptionCase& d : descriptions) {
        SCOPED_TRACE(d.name);
        // make_unique value-initialises the table, and each description gets its own, so a stray
        // write cannot hide behind another description's rows.
        auto table = std::make_unique<Description::Table>();
        d.initialize_registers(table->data());

        std::set<std::string> names;
        std::set<const RegisterTree*> trees;
        std::size_t rows_in_trees = 0;
        std::map<C, std::size_t> categories;
        for (std::uint64_t id = 0; id < table->size(); ++id) {
            const RegisterInfo& row = (*table)[id];
            if (id < d.first_id || id >= d.first_id + d.count) {
                EXPECT_TRUE(is_blank(row)) << id;
                continue;
            }
            EXPECT_FALSE(row.name.empty()) << id;
            names.insert(row.name);
            ++categories[row.category];
            if (row.tree != nullptr) {
                trees.insert(row.tree);
                ++rows_in_trees;
            }
            // This compares pointers, so a filler that built an equal but separate tree on its
            // second run would fail.
            EXPECT_EQ(row.tree, Register(id).tree()) << id;
        }
        EXPECT_EQ(names.size(), d.count) << "display names repeat within the description";
        EXPECT_EQ(trees.size(), d.trees);
        EXPECT_EQ(rows_in_trees, d.rows_in_trees);
        // Whole maps are compared, so a category that was not expected fails as well as a wrong
        // count.
        EXPECT_EQ(categories, d.categories);
    }
}

// Together the descriptions leave no gap below the custom range.
TEST(Descriptions, CoverEveryBuiltInId) {
    // The rows must stand in id order: amd64 ends at 0 + 141 = 141, where x87 starts, and aarch64
    // ends at 595 + 331 = 926.
    std::uint64_t next = 0;
    for (const DescriptionCase& d : descriptions) {
        EXPECT_EQ(d.first_id, next) << d.name;
        next = d.first_id + d.count;
    }
    EXPECT_EQ(next, CustomArchitecture::first_id);
}

}  // namespace
}  // namespace tormo::arch
