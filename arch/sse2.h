/*
 * Gives each register a compile-time id, a fixed offset added to FirstId, so code can name and
 * compare registers without touching the description table. The offsets are also the positions of
 * the rows in the list that initialize_registers writes, which ties the order here to the order
 * there. Name, width, category and tree become available through a Register only once that
 * function has filled the rows.
 */
#pragma once
// Vector registers of an x86-64 processor with AVX-512: zmm with their ymm and xmm lower
// parts, the mask registers and the SIMD control and status register with its fields.

#include <cstdint>

#include "arch/register.h"

namespace tormo::arch::desc {

// Has only static members, so it is used as a named range of ids and needs no object. Moving the
// whole range means changing FirstId; the offsets inside it stay as they are.
template <std::uint64_t FirstId>
class Sse2Description {
public:
    // Lets code that has only the type read the start of its range.
    static constexpr std::uint64_t first_id = FirstId;
    // Three banks of 32 vector registers, 8 mask registers, mxcsr and its 16 fields: 96 + 8 + 1 +
    // 16 = 121. With FirstId 196 the range ends at 316, right before the MSR range, which starts
    // at 317; a register added here would therefore collide with it unless the later ranges move
    // too.
    static constexpr std::uint64_t register_count = 121;

    // The 32 ids of this bank must stay consecutive and in numeric order, because the tree code
    // computes the id of zmmN as zmm0 plus N. The same holds for the ymm and xmm banks.
    static constexpr Register zmm0{FirstId + 0};
    static constexpr Register zmm1{FirstId + 1};
    static constexpr Register zmm2{FirstId + 2};
    static constexpr Register zmm3{FirstId + 3};
    static constexpr Register zmm4{FirstId + 4};
    static constexpr Register zmm5{FirstId + 5};
    static constexpr Register zmm6{FirstId + 6};
    static constexpr Register zmm7{FirstId + 7};
    static constexpr Register zmm8{FirstId + 8};
    static constexpr Register zmm9{FirstId + 9};
    static constexpr Register zmm10{FirstId + 10};
    static constexpr Register zmm11{FirstId + 11};
    static constexpr Register zmm12{FirstId + 12};
    static constexpr Register zmm13{FirstId + 13};
    static constexpr Register zmm14{FirstId + 14};
    static constexpr Register zmm15{FirstId + 15};
    static constexpr Register zmm16{FirstId + 16};
    static constexpr Register zmm17{FirstId + 17};
    static constexpr Register zmm18{FirstId + 18};
    static constexpr Register zmm19{FirstId + 19};
    static constexpr Register zmm20{FirstId + 20};
    static constexpr Register zmm21{FirstId + 21};
    static constexpr Register zmm22{FirstId + 22};
    static constexpr Register zmm23{FirstId + 23};
    static constexpr Register zmm24{FirstId + 24};
    static constexpr Register zmm25{FirstId + 25};
    static constexpr Register zmm26{FirstId + 26};
    static constexpr Register zmm27{FirstId + 27};
    static constexpr Register zmm28{FirstId + 28};
    static constexpr Register zmm29{FirstId + 29};
    static constexpr Register zmm30{FirstId + 30};
    static constexpr Register zmm31{FirstId + 31};
    // Each ymm id is 32 above that of the zmm containing it: ymm0 is 228 and zmm0 is 196 when
    // FirstId is 196.
    static constexpr Register ymm0{FirstId + 32};
    static constexpr Register ymm1{FirstId + 33};
    static constexpr Register ymm2{FirstId + 34};
    static constexpr Register ymm3{FirstId + 35};
    static constexpr Register ymm4{FirstId + 36};
    static constexpr Register ymm5{FirstId + 37};
    static constexpr Register ymm6{FirstId + 38};
    static constexpr Register ymm7{FirstId + 39};
    static constexpr Register ymm8{FirstId + 40};
    static constexpr Register ymm9{FirstId + 41};
    static constexpr Register ymm10{FirstId + 42};
    static constexpr Register ymm11{FirstId + 43};
    static constexpr Register ymm12{FirstId + 44};
    static constexpr Register ymm13{FirstId + 45};
    static constexpr Register ymm14{FirstId + 46};
    static constexpr Register ymm15{FirstId + 47};
    static constexpr Register ymm16{FirstId + 48};
    static constexpr Register ymm17{FirstId + 49};
    static constexpr Register ymm18{FirstId + 50};
    static constexpr Register ymm19{FirstId + 51};
    static constexpr Register ymm20{FirstId + 52};
    static constexpr Register ymm21{FirstId + 53};
    static constexpr Register ymm22{FirstId + 54};
    static constexpr Register ymm23{FirstId + 55};
    static constexpr Register ymm24{FirstId + 56};
    static constexpr Register ymm25{FirstId + 57};
    static constexpr Register ymm26{FirstId + 58};
    static constexpr Register ymm27{FirstId + 59};
    static constexpr Register ymm28{FirstId + 60};
    static constexpr Register ymm29{FirstId + 61};
    static constexpr Register ymm30{FirstId + 62};
    static constexpr Register ymm31{FirstId + 63};
    // Each xmm id is 32 above its ymm and 64 above its zmm, so xmm31 is 291, ymm31 is 259 and
    // zmm31 is 227.
    static constexpr Register xmm0{FirstId + 64};
    static constexpr Register xmm1{FirstId + 65};
    static constexpr Register xmm2{FirstId + 66};
    static constexpr Register xmm3{FirstId + 67};
    static constexpr Register xmm4{FirstId + 68};
    static constexpr Register xmm5{FirstId + 69};
    static constexpr Register xmm6{FirstId + 70};
    static constexpr Register xmm7{FirstId + 71};
    static constexpr Register xmm8{FirstId + 72};
    static constexpr Register xmm9{FirstId + 73};
    static constexpr Register xmm10{FirstId + 74};
    static constexpr Register xmm11{FirstId + 75};
    static constexpr Register xmm12{FirstId + 76};
    static constexpr Register xmm13{FirstId + 77};
    static constexpr Register xmm14{FirstId + 78};
    static constexpr Register xmm15{FirstId + 79};
    static constexpr Register xmm16{FirstId + 80};
    static constexpr Register xmm17{FirstId + 81};
    static constexpr Register xmm18{FirstId + 82};
    static constexpr Register xmm19{FirstId + 83};
    static constexpr Register xmm20{FirstId + 84};
    static constexpr Register xmm21{FirstId + 85};
    static constexpr Register xmm22{FirstId + 86};
    static constexpr Register xmm23{FirstId + 87};
    static constexpr Register xmm24{FirstId + 88};
    static constexpr Register xmm25{FirstId + 89};
    static constexpr Register xmm26{FirstId + 90};
    static constexpr Register xmm27{FirstId + 91};
    static constexpr Register xmm28{FirstId + 92};
    static constexpr Register xmm29{FirstId + 93};
    static constexpr Register xmm30{FirstId + 94};
    static constexpr Register xmm31{FirstId + 95};
    // The mask registers are described as 64 bits wide and in the control_register category, not
    // simd, so code that selects registers by the simd category passes over them.
    static constexpr Register k0{FirstId + 96};
    static constexpr Register k1{FirstId + 97};
    static constexpr Register k2{FirstId + 98};
    static constexpr Register k3{FirstId + 99};
    static constexpr Register k4{FirstId + 100};
    static constexpr Register k5{FirstId + 101};
    static constexpr Register k6{FirstId + 102};
    static constexpr Register k7{FirstId + 103};
    // Root of the field tree. Its own category is simd, while the fields below have simd_flags.
    static constexpr Register mxcsr{FirstId + 104};
    // The field ids follow the bit order of mxcsr, so a field's bit is its id minus that of
    // status_ie: status_ie is bit 0 and status_daz, six ids later, is bit 6. The C++ names differ
    // from the names in the table, where this one is "sse2ie".
    static constexpr Register status_ie{FirstId + 105};
    static constexpr Register status_de{FirstId + 106};
    static constexpr Register status_ze{FirstId + 107};
    static constexpr Register status_oe{FirstId + 108};
    static constexpr Register status_ue{FirstId + 109};
    static constexpr Register status_pe{FirstId + 110};
    static constexpr Register status_daz{FirstId + 111};
    // The six mask bits from here to status_pm repeat the order of the exception flags status_ie
    // to status_pe, seven bits higher: status_ie is bit 0 and its mask status_im is bit 7,
    // status_pe is bit 5 and status_pm is bit 12.
    static constexpr Register status_im{FirstId + 112};
    static constexpr Register status_dm{FirstId + 113};
    static constexpr Register status_zm{FirstId + 114};
    static constexpr Register status_om{FirstId + 115};
    static constexpr Register status_um{FirstId + 116};
    static constexpr Register status_pm{FirstId + 117};
    // Low bit of the rounding control, with status_rp as the high bit; the mode is 2 * rp + rn.
    // Only rn set gives 1, rounding down; only rp set gives 2, rounding up; both set give 3,
    // rounding toward zero. Neither bit tells the mode alone.
    static constexpr Register status_rn{FirstId + 118};
    static constexpr Register status_rp{FirstId + 119};
    // Last id of the range, so its offset must stay register_count - 1.
    static constexpr Register status_fz{FirstId + 120};

    // Writes rows FirstId to FirstId + 120 and builds the 33 sub-register trees.
    static void initialize_registers(RegisterInfo* first_row);
};

using Sse2 = Sse2Description<196>;
// Keeps including files from instantiating the class's function themselves; they link to the
// single copy in sse2.cpp. The argument has to match both the alias above and the instantiation
// there.
extern template class Sse2Description<196>;

}  // namespace tormo::arch::desc
