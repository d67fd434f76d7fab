#pragma once
// X87 floating-point and MMX registers, and the relation between the physical registers
// and the stack registers, which depends on the TOP field of the status word.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "arch/register.h"

namespace tormo::arch::desc {

// A stack-index function was given a register of the wrong kind or a TOP value above 7.
class X87Exception : public std::logic_error {
public:
    explicit X87Exception(const std::string& message) : std::logic_error(message) {}
};

template <std::uint64_t FirstId>
class X87Description {
public:
    static constexpr std::uint64_t first_id = FirstId;
    static constexpr std::uint64_t register_count = 55;

    static constexpr Register r0{FirstId + 0};
    static constexpr Register r1{FirstId + 1};
    static constexpr Register r2{FirstId + 2};
    static constexpr Register r3{FirstId + 3};
    static constexpr Register r4{FirstId + 4};
    static constexpr Register r5{FirstId + 5};
    static constexpr Register r6{FirstId + 6};
    static constexpr Register r7{FirstId + 7};
    static constexpr Register fp0{FirstId + 8};
    static constexpr Register fp1{FirstId + 9};
    static constexpr Register fp2{FirstId + 10};
    static constexpr Register fp3{FirstId + 11};
    static constexpr Register fp4{FirstId + 12};
    static constexpr Register fp5{FirstId + 13};
    static constexpr Register fp6{FirstId + 14};
    static constexpr Register fp7{FirstId + 15};
    static constexpr Register control{FirstId + 16};
    static constexpr Register status{FirstId + 17};
    static constexpr Register tags{FirstId + 18};
    static constexpr Register atags{FirstId + 19};
    static constexpr Register opcode{FirstId + 20};
    static constexpr Register last_cs{FirstId + 21};
    static constexpr Register last_ip{FirstId + 22};
    static constexpr Register last_ds{FirstId + 23};
    static constexpr Register last_dp{FirstId + 24};
    static constexpr Register mm0{FirstId + 25};
    static constexpr Register mm1{FirstId + 26};
    static constexpr Register mm2{FirstId + 27};
    static constexpr Register mm3{FirstId + 28};
    static constexpr Register mm4{FirstId + 29};
    static constexpr Register mm5{FirstId + 30};
    static constexpr Register mm6{FirstId + 31};
    static constexpr Register mm7{FirstId + 32};
    static constexpr Register st0{FirstId + 33};
    static constexpr Register st1{FirstId + 34};
    static constexpr Register st2{FirstId + 35};
    static constexpr Register st3{FirstId + 36};
    static constexpr Register st4{FirstId + 37};
    static constexpr Register st5{FirstId + 38};
    static constexpr Register st6{FirstId + 39};
    static constexpr Register st7{FirstId + 40};
    static constexpr Register top{FirstId + 41};
    static constexpr Register status_ie{FirstId + 42};
    static constexpr Register status_de{FirstId + 43};
    static constexpr Register status_ze{FirstId + 44};
    static constexpr Register status_oe{FirstId + 45};
    static constexpr Register status_ue{FirstId + 46};
    static constexpr Register status_pe{FirstId + 47};
    static constexpr Register status_sf{FirstId + 48};
    static constexpr Register status_es{FirstId + 49};
    static constexpr Register status_c0{FirstId + 50};
    static constexpr Register status_c1{FirstId + 51};
    static constexpr Register status_c2{FirstId + 52};
    static constexpr Register status_c3{FirstId + 53};
    static constexpr Register status_busy{FirstId + 54};

    // Writes rows FirstId to FirstId + 54 and builds the nine sub-register trees.
    static void initialize_registers(RegisterInfo* first_row);

    // Physical registers r0 to r7 and stack registers st0 to st7; the functions below read
    // nothing but the ids, so any register, custom ones included, may be asked about.
    static bool is_r(Register reg);
    static bool is_st(Register reg);
    // Stack register STi is physical register R((TOP + i) mod 8).
    static Register st_from_r(Register r, std::uint64_t top);
    static Register r_from_st(Register st, std::uint64_t top);
    // The TOP value under which stack register st is physical register r.
    static std::uint64_t index_from_st_r(Register r, Register st);
};

using X87 = X87Description<141>;
extern template class X87Description<141>;

}  // namespace tormo::arch::desc
