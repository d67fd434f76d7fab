/*
 * Checks the AArch32 register descriptions against a golden table, the named constants against
 * their ids, and the walks of the cpsr tree.
 */
#include <gtest/gtest.h>

#include "arch/aarch32.h"
#include "arch/register_tree.h"
#include "tests/cpp/arch/golden_rows.h"

namespace tormo::arch {
namespace {

using C = Register::Category;
using desc::AArch32;
using golden::no_tree;
using golden::node_names;
using golden::tree_root;

// The last two columns place a register in its tree: nf has 586, the id of cpsr, and bit 31.
// Registers without a tree and the root itself have a marker in place of the id, and offset 0.
const golden::GoldenRow aarch32_rows[] = {
    {573, "r0", 32, C::general_purpose, no_tree, 0},
    {574, "r1", 32, C::general_purpose, no_tree, 0},
    {575, "r2", 32, C::general_purpose, no_tree, 0},
    {576, "r3", 32, C::general_purpose, no_tree, 0},
    {577, "r4", 32, C::general_purpose, no_tree, 0},
    {578, "r5", 32, C::general_purpose, no_tree, 0},
    {579, "r6", 32, C::general_purpose, no_tree, 0},
    {580, "r7", 32, C::general_purpose, no_tree, 0},
    {581, "r8", 32, C::general_purpose, no_tree, 0},
    {582, "r9", 32, C::general_purpose, no_tree, 0},
    {583, "r10", 32, C::general_purpose, no_tree, 0},
    {584, "r11", 32, C::general_purpose, no_tree, 0},
    {585, "r12", 32, C::general_purpose, no_tree, 0},
    {586, "cpsr", 32, C::condensed_flags, tree_root, 0},
    {587, "sp", 32, C::general_purpose, no_tree, 0},
    {588, "lr", 32, C::general_purpose, no_tree, 0},
    {589, "pc", 32, C::pc, no_tree, 0},
    {590, "nf", 1, C::flags, 586, 31},
    {591, "zf", 1, C::flags, 586, 30},
    {592, "cf", 1, C::flags, 586, 29},
    {593, "vf", 1, C::flags, 586, 28},
    {594, "thumb", 1, C::flags, 586, 5},
};

TEST(AArch32Description, GoldenRows) {
    // Ids 573 to 594 make 594 - 573 + 1 = 22 rows. The count catches a row dropped from the table,
    // which a check row by row cannot notice.
    ASSERT_EQ(std::size(aarch32_rows), 22u);
    golden::expect_golden_rows(aarch32_rows);
}

TEST(AArch32Description, NamedConstantsHoldTheirIds) {
    const golden::NamedConstant constants[] = {
        {AArch32::r0, 573, "r0"}, {AArch32::r12, 585, "r12"}, {AArch32::cpsr, 586, "cpsr"},   {AArch32::sp, 587, "sp"},
        {AArch32::lr, 588, "lr"}, {AArch32::pc, 589, "pc"},   {AArch32::nf, 590, "nf"},       {AArch32::zf, 591, "zf"},
        {AArch32::cf, 592, "cf"}, {AArch32::vf, 593, "vf"},   {AArch32::thumb, 594, "thumb"},
    };
    golden::expect_named_constants(constants);
}

TEST(AArch32Description, StatusRegisterTree) {
    const RegisterTree& tree = *AArch32::cpsr.tree();
    // Both walks agree because the flags all hang directly under cpsr. They come in table order,
    // which here runs from bit 31 down to bit 5.
    EXPECT_EQ(node_names(tree.depth_first()), "cpsr,nf,zf,cf,vf,thumb");
    EXPECT_EQ(node_names(tree.breadth_first()), "cpsr,nf,zf,cf,vf,thumb");
    EXPECT_EQ(node_names(tree.leaves()), "nf,zf,cf,vf,thumb");
    // A node is not its own sibling, so zf is absent.
    EXPECT_EQ(node_names(AArch32::zf.node()->siblings()), "nf,cf,vf,thumb");
}

}  // namespace
}  // namespace tormo::arch
