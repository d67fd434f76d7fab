/*
 * Pins x87 registers 141 to 195 to a literal table and checks the conversions between physical
 * registers (x87r0 to x87r7), stack registers (st0 to st7) and the stack top, TOP. The conversions
 * rest on both groups having eight consecutive ids, which the table tests establish. Given two of
 * the three values, the matching function must yield the third, modulo 8. Those functions are
 * tested first on literal pairs, then on all 64 combinations, and last on arguments they must
 * refuse by throwing X87Exception.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "arch/register_tree.h"
#include "arch/x87.h"
#include "tests/cpp/arch/golden_rows.h"

namespace tormo::arch {
namespace {

using C = Register::Category;
using desc::X87;
using desc::X87Exception;
using golden::no_tree;
using golden::node_names;
using golden::tree_root;

// Names follow the wire enumeration's regName texts, ordinal by ordinal.
// clang-format off: one row per register, in id order.
const golden::GoldenRow x87_rows[] = {
    {141, "x87r0", 80, C::fpu, tree_root, 0},
    {142, "x87r1", 80, C::fpu, tree_root, 0},
    {143, "x87r2", 80, C::fpu, tree_root, 0},
    {144, "x87r3", 80, C::fpu, tree_root, 0},
    {145, "x87r4", 80, C::fpu, tree_root, 0},
    {146, "x87r5", 80, C::fpu, tree_root, 0},
    {147, "x87r6", 80, C::fpu, tree_root, 0},
    {148, "x87r7", 80, C::fpu, tree_root, 0},
    {149, "fp0", 80, C::fpu, no_tree, 0},
    {150, "fp1", 80, C::fpu, no_tree, 0},
    {151, "fp2", 80, C::fpu, no_tree, 0},
    {152, "fp3", 80, C::fpu, no_tree, 0},
    {153, "fp4", 80, C::fpu, no_tree, 0},
    {154, "fp5", 80, C::fpu, no_tree, 0},
    {155, "fp6", 80, C::fpu, no_tree, 0},
    {156, "fp7", 80, C::fpu, no_tree, 0},
    {157, "x87control", 16, C::fpu, no_tree, 0},
    {158, "x87status", 16, C::fpu, tree_root, 0},
    {159, "x87tags", 16, C::fpu, no_tree, 0},
    {160, "x87atags", 8, C::fpu, no_tree, 0},
    {161, "x87opcode", 11, C::fpu, no_tree, 0},
    {162, "x87lastcs", 16, C::fpu, no_tree, 0},
    {163, "x87lastip", 64, C::fpu, no_tree, 0},
    {164, "x87lastds", 16, C::fpu, no_tree, 0},
    {165, "x87lastdp", 64, C::fpu, no_tree, 0},
    {166, "mmx0", 64, C::simd, 141, 0},
    {167, "mmx1", 64, C::simd, 142, 0},
    {168, "mmx2", 64, C::simd, 143, 0},
    {169, "mmx3", 64, C::simd, 144, 0},
    {170, "mmx4", 64, C::simd, 145, 0},
    {171, "mmx5", 64, C::simd, 146, 0},
    {172, "mmx6", 64, C::simd, 147, 0},
    {173, "mmx7", 64, C::simd, 148, 0},
    {174, "st0", 80, C::fpu, no_tree, 0},
    {175, "st1", 80, C::fpu, no_tree, 0},
    {176, "st2", 80, C::fpu, no_tree, 0},
    {177, "st3", 80, C::fpu, no_tree, 0},
    {178, "st4", 80, C::fpu, no_tree, 0},
    {179, "st5", 80, C::fpu, no_tree, 0},
    {180, "st6", 80, C::fpu, no_tree, 0},
    {181, "st7", 80, C::fpu, no_tree, 0},
    {182, "top", 3, C::fpu_flags, 158, 11},
    {183, "x87ie", 1, C::fpu_flags, 158, 0},
    {184, "x87de", 1, C::fpu_flags, 158, 1},
    {185, "x87ze", 1, C::fpu_flags, 158, 2},
    {186, "x87oe", 1, C::fpu_flags, 158, 3},
    {187, "x87ue", 1, C::fpu_flags, 158, 4},
    {188, "x87pe", 1, C::fpu_flags, 158, 5},
    {189, "x87sf", 1, C::fpu_flags, 158, 6},
    {190, "x87es", 1, C::fpu_flags, 158, 7},
    {191, "x87c0", 1, C::fpu_flags, 158, 8},
    {192, "x87c1", 1, C::fpu_flags, 158, 9},
    {193, "x87c2", 1, C::fpu_flags, 158, 10},
    {194, "x87c3", 1, C::fpu_flags, 158, 14},
    {195, "x87busy", 1, C::fpu_flags, 158, 15},
};
// clang-format on

TEST(X87Description, GoldenRows) {
    // 55 is 195 - 141 + 1: 8 physical registers, 8 fp, 9 control and state registers, 8 mmx, 8 st
    // and 14 status fields. A wrong count stops the test before the rows are compared.
    ASSERT_EQ(std::size(x87_rows), 55u);
    golden::expect_golden_rows(x87_rows);
}

TEST(X87Description, NamedConstantsHoldTheirIds) {
    // Constant and register text often differ, so both are listed: mm0 carries the text mmx0 and
    // r0 the text x87r0. The first and last of the physical, mmx and st blocks are here because
    // the helpers below compute ids from the block start.
    const golden::NamedConstant constants[] = {
        {X87::r0, 141, "x87r0"},         {X87::r7, 148, "x87r7"},
        {X87::fp0, 149, "fp0"},          {X87::control, 157, "x87control"},
        {X87::status, 158, "x87status"}, {X87::last_dp, 165, "x87lastdp"},
        {X87::mm0, 166, "mmx0"},         {X87::mm7, 173, "mmx7"},
        {X87::st0, 174, "st0"},          {X87::st7, 181, "st7"},
        {X87::top, 182, "top"},          {X87::status_ie, 183, "x87ie"},
        {X87::status_c3, 194, "x87c3"},  {X87::status_busy, 195, "x87busy"},
    };
    golden::expect_named_constants(constants);
}

TEST(X87Description, TreeChildOrder) {
    // Leaves come in id order, not bit order: top is listed first although it occupies bits 11 to
    // 13, between x87c2 at bit 10 and x87c3 at bit 14. Sorting the children by offset would break
    // this expectation.
    EXPECT_EQ(node_names(X87::status.tree()->leaves()),
              "top,x87ie,x87de,x87ze,x87oe,x87ue,x87pe,x87sf,x87es,x87c0,x87c1,x87c2,x87c3,x87busy");
    // mmx4 is 170 and names 145, x87r4, as its parent, so it belongs to the physical register and
    // not to st4, whose place moves with TOP.
    EXPECT_EQ(node_names(X87::r4.tree()->leaves()), "mmx4");
    // Compares tree pointers: neighbouring physical registers must not share one tree.
    EXPECT_NE(X87::r4.tree(), X87::r5.tree());
}

TEST(X87StackIndex, KindOfRegister) {
    struct Case {
        std::uint64_t id;
        bool r;
        bool st;
    };
    // Bounds of both ranges, their neighbours (last x86-64 register, fp0, mmx7, top) and a custom id.
    const Case cases[] = {{140, false, false}, {141, true, false},  {148, true, false},
                          {149, false, false}, {173, false, false}, {174, false, true},
                          {181, false, true},  {182, false, false}, {1000, false, false}};
    // Registers are built from bare ids, so 1000 must simply answer false to both questions; an
    // exception would fail the test. The id is printed because a mismatch of two booleans would
    // not tell which case failed.
    for (const Case& c : cases) {
        EXPECT_EQ(X87::is_r(Register(c.id)), c.r) << c.id;
        EXPECT_EQ(X87::is_st(Register(c.id)), c.st) << c.id;
    }
}

// Computes the register from its block start, so r(3) is 141 + 3 = 144. Nothing limits i: it must
// stay below 8, since r(8) would be 149, which is fp0.
Register r(std::uint64_t i) { return Register(X87::r0.id() + i); }
// Same scheme from 174, with the same limit: st(8) would be 182, the top field.
Register st(std::uint64_t i) { return Register(X87::st0.id() + i); }

// Literal results, worked out apart from the formula in the next test, so an error in that formula
// cannot hide. From a physical register the stack number is (x - TOP) mod 8: x87r3 with TOP 5
// gives -2, which wraps to 6. In the other direction it is (y + TOP) mod 8: st7 with TOP 1 gives
// 8, which wraps to 0.
TEST(X87StackIndex, KnownPairs) {
    EXPECT_EQ(X87::st_from_r(X87::r0, 0), X87::st0);
    EXPECT_EQ(X87::st_from_r(X87::r0, 1), X87::st7);
    EXPECT_EQ(X87::st_from_r(X87::r3, 5), X87::st6);
    EXPECT_EQ(X87::st_from_r(X87::r7, 7), X87::st0);
    EXPECT_EQ(X87::r_from_st(X87::st0, 7), X87::r7);
    EXPECT_EQ(X87::r_from_st(X87::st7, 1), X87::r0);
    EXPECT_EQ(X87::r_from_st(X87::st2, 0), X87::r2);
    // The physical register comes first, the stack register second. The result is TOP, (x - y) mod
    // 8, so x87r0 with st1 gives -1, which wraps to 7.
    EXPECT_EQ(X87::index_from_st_r(X87::r2, X87::st0), 2u);
    EXPECT_EQ(X87::index_from_st_r(X87::r0, X87::st1), 7u);
    EXPECT_EQ(X87::index_from_st_r(X87::r5, X87::st5), 0u);
}

// STi is R((TOP + i) mod 8): the three functions must agree on every combination.
TEST(X87StackIndex, AllCombinationsAgree) {
    for (std::uint64_t top = 0; top < 8; ++top) {
        for (std::uint64_t i = 0; i < 8; ++i) {
            // With top 5 and i 6 the sum is 11, so st6 must sit in x87r3, the same pair as in the
            // literal test above.
            const std::uint64_t physical = (top + i) % 8;
            EXPECT_EQ(X87::r_from_st(st(i), top), r(physical)) << i << " " << top;
            EXPECT_EQ(X87::st_from_r(r(physical), top), st(i)) << i << " " << top;
            EXPECT_EQ(X87::index_from_st_r(r(physical), st(i)), top) << i << " " << top;
        }
    }
}

TEST(X87StackIndex, WrongKindsAndTopValuesAreRefused) {
    // The largest value catches a range check made on the sum: 7 + max_top wraps to 6, which looks
    // valid. TOP itself has to be checked. As a constexpr it can be used in the lambdas without a
    // capture.
    constexpr std::uint64_t max_top = std::numeric_limits<std::uint64_t>::max();
    const std::function<void()> calls[] = {
        [] { X87::st_from_r(X87::r0, 8); },        [] { X87::st_from_r(X87::r0, max_top); },
        [] { X87::st_from_r(X87::st0, 0); },       [] { X87::st_from_r(X87::fp0, 0); },
        [] { X87::st_from_r(Register(140), 0); },  [] { X87::r_from_st(X87::st0, 8); },
        [] { X87::r_from_st(X87::st7, max_top); }, [] { X87::r_from_st(X87::r0, 0); },
        [] { X87::r_from_st(X87::top, 0); },
    };
    // The calls mix both causes, a TOP above 7 and a register of the wrong kind, and both must
    // raise the same exception type.
    for (const auto& call : calls) EXPECT_THROW(call(), X87Exception);
    // 7 is the last accepted TOP, so together with the refused 8 this fixes the limit from both
    // sides.
    EXPECT_NO_THROW(X87::st_from_r(X87::r0, 7));
    EXPECT_NO_THROW(X87::r_from_st(X87::st0, 7));
}

TEST(X87StackIndex, PairInTheWrongOrderIsRefusedWithItsMessage) {
    // A swapped pair, two of the same kind in both variants, and a wrong kind on either side. mmx0
    // is refused although it lies inside x87r0 in the register tree.
    const std::pair<Register, Register> pairs[] = {
        {X87::st0, X87::r0}, {X87::r0, X87::r1}, {X87::st0, X87::st1}, {X87::fp0, X87::st0}, {X87::r0, X87::mm0}};
    for (auto [first, second] : pairs) {
        // The failure line is reached only if the call returns. Catching the base class by
        // reference keeps the thrown object whole, so the cast can check its real type while the
        // catch itself shows that callers handling std::logic_error see it too.
        try {
            X87::index_from_st_r(first, second);
            ADD_FAILURE() << first.name() << ", " << second.name() << " accepted";
        } catch (const std::logic_error& e) {
            EXPECT_NE(dynamic_cast<const X87Exception*>(&e), nullptr);
            EXPECT_STREQ(e.what(), "Passed registers are not a (Rx, STy) pair.");
        }
    }
}

}  // namespace
}  // namespace tormo::arch
