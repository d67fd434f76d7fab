/*
 * Fills the register table with the x87, MMX and status-flag rows, links the overlapping ones into
 * trees, and converts between physical and stack registers. The position of a row in the table
 * fixes its id, so the rows must keep the same order as the id constants of the class. The
 * conversions never touch that table: they work on id offsets within the two blocks of eight, with
 * TOP passed in by the caller or, in the last function, solved for.
 */
#include "arch/x87.h"

#include <array>

#include "arch/description_rows.h"

namespace tormo::arch::desc {

namespace {

// Rows in id order, one to a line.
// clang-format off
constexpr std::array<RowDescription, 55> x87_rows{{
    {"x87r0", 80, C::fpu},
    {"x87r1", 80, C::fpu},
    {"x87r2", 80, C::fpu},
    {"x87r3", 80, C::fpu},
    {"x87r4", 80, C::fpu},
    {"x87r5", 80, C::fpu},
    {"x87r6", 80, C::fpu},
    {"x87r7", 80, C::fpu},
    {"fp0", 80, C::fpu},
    {"fp1", 80, C::fpu},
    {"fp2", 80, C::fpu},
    {"fp3", 80, C::fpu},
    {"fp4", 80, C::fpu},
    {"fp5", 80, C::fpu},
    {"fp6", 80, C::fpu},
    {"fp7", 80, C::fpu},
    {"x87control", 16, C::fpu},
    {"x87status", 16, C::fpu},
    {"x87tags", 16, C::fpu},
    {"x87atags", 8, C::fpu},
    {"x87opcode", 11, C::fpu},
    {"x87lastcs", 16, C::fpu},
    {"x87lastip", 64, C::fpu},
    {"x87lastds", 16, C::fpu},
    {"x87lastdp", 64, C::fpu},
    {"mmx0", 64, C::simd},
    {"mmx1", 64, C::simd},
    {"mmx2", 64, C::simd},
    {"mmx3", 64, C::simd},
    {"mmx4", 64, C::simd},
    {"mmx5", 64, C::simd},
    {"mmx6", 64, C::simd},
    {"mmx7", 64, C::simd},
    {"st0", 80, C::fpu},
    {"st1", 80, C::fpu},
    {"st2", 80, C::fpu},
    {"st3", 80, C::fpu},
    {"st4", 80, C::fpu},
    {"st5", 80, C::fpu},
    {"st6", 80, C::fpu},
    {"st7", 80, C::fpu},
    {"top", 3, C::fpu_flags},
    {"x87ie", 1, C::fpu_flags},
    {"x87de", 1, C::fpu_flags},
    {"x87ze", 1, C::fpu_flags},
    {"x87oe", 1, C::fpu_flags},
    {"x87ue", 1, C::fpu_flags},
    {"x87pe", 1, C::fpu_flags},
    {"x87sf", 1, C::fpu_flags},
    {"x87es", 1, C::fpu_flags},
    {"x87c0", 1, C::fpu_flags},
    {"x87c1", 1, C::fpu_flags},
    {"x87c2", 1, C::fpu_flags},
    {"x87c3", 1, C::fpu_flags},
    {"x87busy", 1, C::fpu_flags},
}};
// clang-format on

constexpr std::uint64_t stack_depth = 8;

}  // namespace

// The trees are function-local statics, built on the first call and reused by later ones. The fp
// and st rows get no tree here: which physical register an st name means changes with TOP, so no
// fixed parent would be right.
template <std::uint64_t FirstId>
void X87Description<FirstId>::initialize_registers(RegisterInfo* first_row) {
    using D = X87Description;
    write_rows(first_row, FirstId, x87_rows);

    // MMX register N is the low 64 bits of physical register N.
    static const auto physical = build_trees<stack_depth>(
        [](std::size_t n) { return flat_tree(Register(D::r0.id() + n), {{Register(D::mm0.id() + n), 0}}); });
    // TOP first, then the flags by rising bit: the order every walk of the tree shows.
    static const RegisterTree status = flat_tree(D::status, {{D::top, 11},
                                                             {D::status_ie, 0},
                                                             {D::status_de, 1},
                                                             {D::status_ze, 2},
                                                             {D::status_oe, 3},
                                                             {D::status_ue, 4},
                                                             {D::status_pe, 5},
                                                             {D::status_sf, 6},
                                                             {D::status_es, 7},
                                                             {D::status_c0, 8},
                                                             {D::status_c1, 9},
                                                             {D::status_c2, 10},
                                                             {D::status_c3, 14},
                                                             {D::status_busy, 15}});

    for (const RegisterTree& tree : physical) attach_tree(first_row, tree);
    // TOP is 3 bits wide at offset 11, so it fills bits 11 to 13, between C2 at 10 and C3 at 14.
    // Together the fields cover the 16 bits of the status word without overlap.
    attach_tree(first_row, status);
}

template <std::uint64_t FirstId>
bool X87Description<FirstId>::is_r(Register reg) {
    // Relies on the eight ids being consecutive. With FirstId 141 the range is 141 to 148, and fp0
    // at 149 is already outside.
    return reg.id() >= r0.id() && reg.id() <= r7.id();
}

template <std::uint64_t FirstId>
bool X87Description<FirstId>::is_st(Register reg) {
    // With FirstId 141 this accepts 174 to 181; the next id, 182, is TOP.
    return reg.id() >= st0.id() && reg.id() <= st7.id();
}

// TOP is checked as a whole 64-bit value: 8 and above are refused, not reduced modulo 8.
template <std::uint64_t FirstId>
Register X87Description<FirstId>::st_from_r(Register r, std::uint64_t top) {
    if (!is_r(r) || top >= stack_depth) {
        throw X87Exception("st_from_r expects a physical register (x87r0 to x87r7) and a TOP value from 0 to 7.");
    }
    // The subtraction may wrap below zero, and the mask brings it back into 0 to 7 because 8 is a
    // power of two. For x87r2 with TOP 5, 2 - 5 is -3, which masks to 5, giving st5.
    return Register(st0.id() + ((r.id() - r0.id() - top) & (stack_depth - 1)));
}

template <std::uint64_t FirstId>
Register X87Description<FirstId>::r_from_st(Register st, std::uint64_t top) {
    if (!is_st(st) || top >= stack_depth) {
        throw X87Exception("r_from_st expects a stack register (st0 to st7) and a TOP value from 0 to 7.");
    }
    // Inverse of st_from_r for the same TOP: st5 with TOP 5 gives 5 + 5 = 10, masked to 2, hence
    // x87r2.
    return Register(r0.id() + ((st.id() - st0.id() + top) & (stack_depth - 1)));
}

template <std::uint64_t FirstId>
std::uint64_t X87Description<FirstId>::index_from_st_r(Register r, Register st) {
    // Any valid pair has exactly one matching TOP, so only the register kinds can be refused.
    if (!is_r(r) || !is_st(st)) throw X87Exception("Passed registers are not a (Rx, STy) pair.");
    // For x87r2 and st5, 2 - 5 masks to 5, the TOP that links them in both conversions above.
    return (r.id() - r0.id() - (st.id() - st0.id())) & (stack_depth - 1);
}

// The member definitions live in this source file and the header declares this instantiation
// extern, so users of X87 link against the code emitted here. Another FirstId would need its own
// instantiation.
template class X87Description<141>;

}  // namespace tormo::arch::desc
