#pragma once
// Registers of a 32-bit Arm processor in the AArch32 execution state.
// Display names recur in other descriptions ("r0", "sp", "pc", the flags): a register is
// known by its id, never by its name alone.

#include <cstdint>

#include "arch/register.h"

namespace tormo::arch::desc {

template <std::uint64_t FirstId>
class AArch32Description {
public:
    static constexpr std::uint64_t first_id = FirstId;
    static constexpr std::uint64_t register_count = 22;

    static constexpr Register r0{FirstId + 0};
    static constexpr Register r1{FirstId + 1};
    static constexpr Register r2{FirstId + 2};
    static constexpr Register r3{FirstId + 3};
    static constexpr Register r4{FirstId + 4};
    static constexpr Register r5{FirstId + 5};
    static constexpr Register r6{FirstId + 6};
    static constexpr Register r7{FirstId + 7};
    static constexpr Register r8{FirstId + 8};
    static constexpr Register r9{FirstId + 9};
    static constexpr Register r10{FirstId + 10};
    static constexpr Register r11{FirstId + 11};
    static constexpr Register r12{FirstId + 12};
    static constexpr Register cpsr{FirstId + 13};
    static constexpr Register sp{FirstId + 14};
    static constexpr Register lr{FirstId + 15};
    static constexpr Register pc{FirstId + 16};
    static constexpr Register nf{FirstId + 17};
    static constexpr Register zf{FirstId + 18};
    static constexpr Register cf{FirstId + 19};
    static constexpr Register vf{FirstId + 20};
    static constexpr Register thumb{FirstId + 21};

    // Writes rows FirstId to FirstId + 21 and builds the status-register tree.
    static void initialize_registers(RegisterInfo* first_row);
};

using AArch32 = AArch32Description<573>;
extern template class AArch32Description<573>;

}  // namespace tormo::arch::desc
