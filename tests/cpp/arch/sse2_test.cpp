/*
 * Pins registers 196 to 316 to a literal table, so a shift in numbering, width or nesting fails a
 * test. The table is the reference for the full set, a second test ties the C++ constants to the
 * same ids, and the last two walk the trees that the parent column implies. A zmm row is a root, a
 * ymm row names the zmm 32 ids below it, and an xmm row names the ymm 32 ids below it. The mxcsr
 * row is the root of sixteen one-bit flags. The tests share only constant data, so their order
 * does not matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "arch/register_tree.h"
#include "arch/sse2.h"
#include "tests/cpp/arch/golden_rows.h"

namespace tormo::arch {
namespace {

using C = Register::Category;
using desc::Sse2;
using golden::no_tree;
using golden::node_names;
using golden::tree_root;

// Names follow the wire enumeration's regName texts, ordinal by ordinal.
const golden::GoldenRow sse2_rows[] = {
    {196, "zmm0", 512, C::simd, tree_root, 0},
    {197, "zmm1", 512, C::simd, tree_root, 0},
    {198, "zmm2", 512, C::simd, tree_root, 0},
    {199, "zmm3", 512, C::simd, tree_root, 0},
    {200, "zmm4", 512, C::simd, tree_root, 0},
    {201, "zmm5", 512, C::simd, tree_root, 0},
    {202, "zmm6", 512, C::simd, tree_root, 0},
    {203, "zmm7", 512, C::simd, tree_root, 0},
    {204, "zmm8", 512, C::simd, tree_root, 0},
    {205, "zmm9", 512, C::simd, tree_root, 0},
    {206, "zmm10", 512, C::simd, tree_root, 0},
    {207, "zmm11", 512, C::simd, tree_root, 0},
    {208, "zmm12", 512, C::simd, tree_root, 0},
    {209, "zmm13", 512, C::simd, tree_root, 0},
    {210, "zmm14", 512, C::simd, tree_root, 0},
    {211, "zmm15", 512, C::simd, tree_root, 0},
    {212, "zmm16", 512, C::simd, tree_root, 0},
    {213, "zmm17", 512, C::simd, tree_root, 0},
    {214, "zmm18", 512, C::simd, tree_root, 0},
    {215, "zmm19", 512, C::simd, tree_root, 0},
    {216, "zmm20", 512, C::simd, tree_root, 0},
    {217, "zmm21", 512, C::simd, tree_root, 0},
    {218, "zmm22", 512, C::simd, tree_root, 0},
    {219, "zmm23", 512, C::simd, tree_root, 0},
    {220, "zmm24", 512, C::simd, tree_root, 0},
    {221, "zmm25", 512, C::simd, tree_root, 0},
    {222, "zmm26", 512, C::simd, tree_root, 0},
    {223, "zmm27", 512, C::simd, tree_root, 0},
    {224, "zmm28", 512, C::simd, tree_root, 0},
    {225, "zmm29", 512, C::simd, tree_root, 0},
    {226, "zmm30", 512, C::simd, tree_root, 0},
    {227, "zmm31", 512, C::simd, tree_root, 0},
    {228, "ymm0", 256, C::simd, 196, 0},
    {229, "ymm1", 256, C::simd, 197, 0},
    {230, "ymm2", 256, C::simd, 198, 0},
    {231, "ymm3", 256, C::simd, 199, 0},
    {232, "ymm4", 256, C::simd, 200, 0},
    {233, "ymm5", 256, C::simd, 201, 0},
    {234, "ymm6", 256, C::simd, 202, 0},
    {235, "ymm7", 256, C::simd, 203, 0},
    {236, "ymm8", 256, C::simd, 204, 0},
    {237, "ymm9", 256, C::simd, 205, 0},
    {238, "ymm10", 256, C::simd, 206, 0},
    {239, "ymm11", 256, C::simd, 207, 0},
    {240, "ymm12", 256, C::simd, 208, 0},
    {241, "ymm13", 256, C::simd, 209, 0},
    {242, "ymm14", 256, C::simd, 210, 0},
    {243, "ymm15", 256, C::simd, 211, 0},
    {244, "ymm16", 256, C::simd, 212, 0},
    {245, "ymm17", 256, C::simd, 213, 0},
    {246, "ymm18", 256, C::simd, 214, 0},
    {247, "ymm19", 256, C::simd, 215, 0},
    {248, "ymm20", 256, C::simd, 216, 0},
    {249, "ymm21", 256, C::simd, 217, 0},
    {250, "ymm22", 256, C::simd, 218, 0},
    {251, "ymm23", 256, C::simd, 219, 0},
    {252, "ymm24", 256, C::simd, 220, 0},
    {253, "ymm25", 256, C::simd, 221, 0},
    {254, "ymm26", 256, C::simd, 222, 0},
    {255, "ymm27", 256, C::simd, 223, 0},
    {256, "ymm28", 256, C::simd, 224, 0},
    {257, "ymm29", 256, C::simd, 225, 0},
    {258, "ymm30", 256, C::simd, 226, 0},
    {259, "ymm31", 256, C::simd, 227, 0},
    {260, "xmm0", 128, C::simd, 228, 0},
    {261, "xmm1", 128, C::simd, 229, 0},
    {262, "xmm2", 128, C::simd, 230, 0},
    {263, "xmm3", 128, C::simd, 231, 0},
    {264, "xmm4", 128, C::simd, 232, 0},
    {265, "xmm5", 128, C::simd, 233, 0},
    {266, "xmm6", 128, C::simd, 234, 0},
    {267, "xmm7", 128, C::simd, 235, 0},
    {268, "xmm8", 128, C::simd, 236, 0},
    {269, "xmm9", 128, C::simd, 237, 0},
    {270, "xmm10", 128, C::simd, 238, 0},
    {271, "xmm11", 128, C::simd, 239, 0},
    {272, "xmm12", 128, C::simd, 240, 0},
    {273, "xmm13", 128, C::simd, 241, 0},
    {274, "xmm14", 128, C::simd, 242, 0},
    {275, "xmm15", 128, C::simd, 243, 0},
    {276, "xmm16", 128, C::simd, 244, 0},
    {277, "xmm17", 128, C::simd, 245, 0},
    {278, "xmm18", 128, C::simd, 246, 0},
    {279, "xmm19", 128, C::simd, 247, 0},
    {280, "xmm20", 128, C::simd, 248, 0},
    {281, "xmm21", 128, C::simd, 249, 0},
    {282, "xmm22", 128, C::simd, 250, 0},
    {283, "xmm23", 128, C::simd, 251, 0},
    {284, "xmm24", 128, C::simd, 252, 0},
    {285, "xmm25", 128, C::simd, 253, 0},
    {286, "xmm26", 128, C::simd, 254, 0},
    {287, "xmm27", 128, C::simd, 255, 0},
    {288, "xmm28", 128, C::simd, 256, 0},
    {289, "xmm29", 128, C::simd, 257, 0},
    {290, "xmm30", 128, C::simd, 258, 0},
    {291, "xmm31", 128, C::simd, 259, 0},
    {292, "k0", 64, C::control_register, no_tree, 0},
    {293, "k1", 64, C::control_register, no_tree, 0},
    {294, "k2", 64, C::control_register, no_tree, 0},
    {295, "k3", 64, C::control_register, no_tree, 0},
    {296, "k4", 64, C::control_register, no_tree, 0},
    {297, "k5", 64, C::control_register, no_tree, 0},
    {298, "k6", 64, C::control_register, no_tree, 0},
    {299, "k7", 64, C::control_register, no_tree, 0},
    {300, "mxcsr", 32, C::simd, tree_root, 0},
    {301, "sse2ie", 1, C::simd_flags, 300, 0},
    {302, "sse2de", 1, C::simd_flags, 300, 1},
    {303, "sse2ze", 1, C::simd_flags, 300, 2},
    {304, "sse2oe", 1, C::simd_flags, 300, 3},
    {305, "sse2ue", 1, C::simd_flags, 300, 4},
    {306, "sse2pe", 1, C::simd_flags, 300, 5},
    {307, "sse2daz", 1, C::simd_flags, 300, 6},
    {308, "sse2im", 1, C::simd_flags, 300, 7},
    {309, "sse2dm", 1, C::simd_flags, 300, 8},
    {310, "sse2zm", 1, C::simd_flags, 300, 9},
    {311, "sse2om", 1, C::simd_flags, 300, 10},
    {312, "sse2um", 1, C::simd_flags, 300, 11},
    {313, "sse2pm", 1, C::simd_flags, 300, 12},
    {314, "sse2r-", 1, C::simd_flags, 300, 13},
    {315, "sse2r+", 1, C::simd_flags, 300, 14},
    {316, "sse2fz", 1, C::simd_flags, 300, 15},
};

TEST(Sse2Description, GoldenRows) {
    // 121 is 316 - 196 + 1, or by group 32 zmm, 32 ymm, 32 xmm, 8 mask registers, mxcsr and its 16
    // flags. ASSERT rather than EXPECT ends the test here, so a lost or extra row is reported as a
    // wrong count before any contents are compared.
    ASSERT_EQ(std::size(sse2_rows), 121u);
    golden::expect_golden_rows(sse2_rows);
}

TEST(Sse2Description, NamedConstantsHoldTheirIds) {
    // A sample, not the full set: it takes mostly the ends of the id blocks, because a register
    // added or lost inside a block moves the end. For example zmm31 must be 196 + 31 = 227, and
    // ymm0 must follow directly at 228. The constants rn and rp stand for texts ending in - and +,
    // which a C++ identifier cannot contain.
    const golden::NamedConstant constants[] = {
        {Sse2::zmm0, 196, "zmm0"},
        {Sse2::zmm31, 227, "zmm31"},
        {Sse2::ymm0, 228, "ymm0"},
        {Sse2::xmm0, 260, "xmm0"},
        {Sse2::xmm31, 291, "xmm31"},
        {Sse2::k0, 292, "k0"},
        {Sse2::k7, 299, "k7"},
        {Sse2::mxcsr, 300, "mxcsr"},
        {Sse2::status_ie, 301, "sse2ie"},
        {Sse2::status_daz, 307, "sse2daz"},
        {Sse2::status_rn, 314, "sse2r-"},
        {Sse2::status_rp, 315, "sse2r+"},
        {Sse2::status_fz, 316, "sse2fz"},
    };
    golden::expect_named_constants(constants);
}

// Follows one register through the three blocks of the table: xmm7 is 267 with parent 235, which
// is ymm7, whose parent is 203, zmm7. A parent column off by one would put a neighbour's name into
// these lists.
TEST(Sse2Description, VectorTreeIsOneChain) {
    // tree() gives a pointer, so the dereference relies on zmm7 belonging to a tree. The k
    // registers are marked no_tree in the table and would not suit this test.
    const RegisterTree& tree = *Sse2::zmm7.tree();
    // Depth-first order puts a parent before its child, hence widest to narrowest: 512, 256, then
    // 128 bits.
    EXPECT_EQ(node_names(tree.depth_first()), "zmm7,ymm7,xmm7");
    // Only nodes without children are leaves, so the zmm and ymm levels must not appear here.
    EXPECT_EQ(node_names(tree.leaves()), "xmm7");
    // An empty list proves two things: no second register hangs below the same parent, and
    // siblings() leaves out the node it is asked about, which would otherwise be listed itself.
    EXPECT_TRUE(Sse2::ymm7.node()->siblings().empty());
    EXPECT_TRUE(Sse2::xmm7.node()->siblings().empty());
}

TEST(Sse2Description, ControlAndStatusFieldsInBitOrder) {
    // The leaves are the rows 301 to 316, whose offsets in mxcsr run from 0 to 15 without a gap,
    // so id order and bit order are the same here. The x87 status word differs in this respect.
    const RegisterTree& tree = *Sse2::mxcsr.tree();
    const std::string fields =
        "sse2ie,sse2de,sse2ze,sse2oe,sse2ue,sse2pe,sse2daz,sse2im,"
        "sse2dm,sse2zm,sse2om,sse2um,sse2pm,sse2r-,sse2r+,sse2fz";
    // Comparing one joined string makes the order count: two swapped flags fail even though the
    // set of names is unchanged.
    EXPECT_EQ(node_names(tree.leaves()), fields);
    // The siblings of the first flag are the other fifteen in the same order. Cutting the seven
    // characters of its name and comma leaves a text that starts at sse2de, with no stray comma in
    // front.
    EXPECT_EQ(node_names(Sse2::status_ie.node()->siblings()), fields.substr(std::string("sse2ie,").size()));
}

}  // namespace
}  // namespace tormo::arch
