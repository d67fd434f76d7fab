/*
 * Describes the vector, mask and SIMD control registers in two steps: a constant list supplies
 * name, width and category for each id, then trees record which register lies inside which and at
 * what bit. A row is matched to its register purely by position, so the list must keep the same
 * order as the ids declared in the header. The trees are function-local statics, built on the
 * first call and kept until exit, because table rows refer to trees through pointers that do not
 * own them.
 */
#include "arch/sse2.h"

#include <array>

#include "arch/description_rows.h"

namespace tormo::arch::desc {

namespace {

// Rows in id order, one to a line.
// clang-format off
constexpr std::array<RowDescription, 121> sse2_rows{{
    {"zmm0", 512, C::simd},
    {"zmm1", 512, C::simd},
    {"zmm2", 512, C::simd},
    {"zmm3", 512, C::simd},
    {"zmm4", 512, C::simd},
    {"zmm5", 512, C::simd},
    {"zmm6", 512, C::simd},
    {"zmm7", 512, C::simd},
    {"zmm8", 512, C::simd},
    {"zmm9", 512, C::simd},
    {"zmm10", 512, C::simd},
    {"zmm11", 512, C::simd},
    {"zmm12", 512, C::simd},
    {"zmm13", 512, C::simd},
    {"zmm14", 512, C::simd},
    {"zmm15", 512, C::simd},
    {"zmm16", 512, C::simd},
    {"zmm17", 512, C::simd},
    {"zmm18", 512, C::simd},
    {"zmm19", 512, C::simd},
    {"zmm20", 512, C::simd},
    {"zmm21", 512, C::simd},
    {"zmm22", 512, C::simd},
    {"zmm23", 512, C::simd},
    {"zmm24", 512, C::simd},
    {"zmm25", 512, C::simd},
    {"zmm26", 512, C::simd},
    {"zmm27", 512, C::simd},
    {"zmm28", 512, C::simd},
    {"zmm29", 512, C::simd},
    {"zmm30", 512, C::simd},
    {"zmm31", 512, C::simd},
    {"ymm0", 256, C::simd},
    {"ymm1", 256, C::simd},
    {"ymm2", 256, C::simd},
    {"ymm3", 256, C::simd},
    {"ymm4", 256, C::simd},
    {"ymm5", 256, C::simd},
    {"ymm6", 256, C::simd},
    {"ymm7", 256, C::simd},
    {"ymm8", 256, C::simd},
    {"ymm9", 256, C::simd},
    {"ymm10", 256, C::simd},
    {"ymm11", 256, C::simd},
    {"ymm12", 256, C::simd},
    {"ymm13", 256, C::simd},
    {"ymm14", 256, C::simd},
    {"ymm15", 256, C::simd},
    {"ymm16", 256, C::simd},
    {"ymm17", 256, C::simd},
    {"ymm18", 256, C::simd},
    {"ymm19", 256, C::simd},
    {"ymm20", 256, C::simd},
    {"ymm21", 256, C::simd},
    {"ymm22", 256, C::simd},
    {"ymm23", 256, C::simd},
    {"ymm24", 256, C::simd},
    {"ymm25", 256, C::simd},
    {"ymm26", 256, C::simd},
    {"ymm27", 256, C::simd},
    {"ymm28", 256, C::simd},
    {"ymm29", 256, C::simd},
    {"ymm30", 256, C::simd},
    {"ymm31", 256, C::simd},
    {"xmm0", 128, C::simd},
    {"xmm1", 128, C::simd},
    {"xmm2", 128, C::simd},
    {"xmm3", 128, C::simd},
    {"xmm4", 128, C::simd},
    {"xmm5", 128, C::simd},
    {"xmm6", 128, C::simd},
    {"xmm7", 128, C::simd},
    {"xmm8", 128, C::simd},
    {"xmm9", 128, C::simd},
    {"xmm10", 128, C::simd},
    {"xmm11", 128, C::simd},
    {"xmm12", 128, C::simd},
    {"xmm13", 128, C::simd},
    {"xmm14", 128, C::simd},
    {"xmm15", 128, C::simd},
    {"xmm16", 128, C::simd},
    {"xmm17", 128, C::simd},
    {"xmm18", 128, C::simd},
    {"xmm19", 128, C::simd},
    {"xmm20", 128, C::simd},
    {"xmm21", 128, C::simd},
    {"xmm22", 128, C::simd},
    {"xmm23", 128, C::simd},
    {"xmm24", 128, C::simd},
    {"xmm25", 128, C::simd},
    {"xmm26", 128, C::simd},
    {"xmm27", 128, C::simd},
    {"xmm28", 128, C::simd},
    {"xmm29", 128, C::simd},
    {"xmm30", 128, C::simd},
    {"xmm31", 128, C::simd},
    {"k0", 64, C::control_register},
    {"k1", 64, C::control_register},
    {"k2", 64, C::control_register},
    {"k3", 64, C::control_register},
    {"k4", 64, C::control_register},
    {"k5", 64, C::control_register},
    {"k6", 64, C::control_register},
    {"k7", 64, C::control_register},
    {"mxcsr", 32, C::simd},
    {"sse2ie", 1, C::simd_flags},
    {"sse2de", 1, C::simd_flags},
    {"sse2ze", 1, C::simd_flags},
    {"sse2oe", 1, C::simd_flags},
    {"sse2ue", 1, C::simd_flags},
    {"sse2pe", 1, C::simd_flags},
    {"sse2daz", 1, C::simd_flags},
    {"sse2im", 1, C::simd_flags},
    {"sse2dm", 1, C::simd_flags},
    {"sse2zm", 1, C::simd_flags},
    {"sse2om", 1, C::simd_flags},
    {"sse2um", 1, C::simd_flags},
    {"sse2pm", 1, C::simd_flags},
    {"sse2r-", 1, C::simd_flags},
    {"sse2r+", 1, C::simd_flags},
    {"sse2fz", 1, C::simd_flags},
}};
// clang-format on

constexpr std::size_t vector_register_count = 32;

}  // namespace

// FirstId is handed on beside first_row, so the pointer itself is passed unshifted. The row list
// holds no ids, which lets the same list serve whatever FirstId the class is instantiated with. A
// repeated call reuses the trees built by the first one.
template <std::uint64_t FirstId>
void Sse2Description<FirstId>::initialize_registers(RegisterInfo* first_row) {
    using D = Sse2Description;
    // Element i describes register FirstId + i. With FirstId 196, "zmm0" is element 0 and id 196,
    // "mxcsr" is element 104 and id 300, and "sse2fz" is element 120 and id 316. Inserting or
    // swapping a row without the same change in the header would give registers each other's names
    // and widths.
    write_rows(first_row, FirstId, sse2_rows);

    // ymmN is the low half of zmmN and xmmN the low half of ymmN.
    static const auto vectors = build_trees<vector_register_count>([](std::size_t n) {
        // Adding n to the first id of a bank works only because the ids of each bank are
        // consecutive. For n = 5 the three registers are 201 (zmm5), 233 (ymm5) and 265 (xmm5).
        RegisterTreeBuilder builder(Register(D::zmm0.id() + n));
        // emplace_child returns the child it added, so the second call hangs xmm below ymm and not
        // beside it. Each offset is relative to the direct parent; both are 0, so xmm also starts
        // at bit 0 of zmm.
        builder.emplace_child(Register(D::ymm0.id() + n), 0).emplace_child(Register(D::xmm0.id() + n), 0);
        // The builder dies with this call; build() copies its nodes into a separate tree, so
        // nothing in the result points back into it.
        return builder.build();
    });
    // The two-bit rounding control is described as two one-bit fields, "sse2r-" and "sse2r+".
    static const RegisterTree mxcsr = flat_tree(D::mxcsr, {{D::status_ie, 0},
                                                           {D::status_de, 1},
                                                           {D::status_ze, 2},
                                                           {D::status_oe, 3},
                                                           {D::status_ue, 4},
                                                           {D::status_pe, 5},
                                                           {D::status_daz, 6},
                                                           {D::status_im, 7},
                                                           {D::status_dm, 8},
                                                           {D::status_zm, 9},
                                                           {D::status_om, 10},
                                                           {D::status_um, 11},
                                                           {D::status_pm, 12},
                                                           {D::status_rn, 13},
                                                           {D::status_rp, 14},
                                                           {D::status_fz, 15}});

    // Iterates by reference because trees cannot be copied and because their address matters: the
    // pointer kept for a register has to name the static object, not a loop-local one. No tree is
    // built here for k0 to k7.
    for (const RegisterTree& tree : vectors) attach_tree(first_row, tree);
    // The sixteen fields cover bits 0 to 15 of the 32-bit register; the upper half has no
    // sub-registers. The root is at offset 0, so a field's root_bit_offset() equals the bit given
    // above, for example 15 for status_fz.
    attach_tree(first_row, mxcsr);
}

// The member function is defined in this file alone, so its code has to be instantiated here for
// other translation units to link. Using the class with another FirstId needs a matching
// instantiation beside this one.
template class Sse2Description<196>;

}  // namespace tormo::arch::desc
