/*
 * Sets aside the 331 ids from 595 to 925 for the AArch64 description, directly after the AArch32
 * range, whose last id is 594.
 */
#pragma once
// AArch64 registers.

#include <cstdint>

#include "arch/register.h"

namespace tormo::arch::desc {

template <std::uint64_t FirstId>
class AArch64Description {
public:
    static constexpr std::uint64_t first_id = FirstId;
    static constexpr std::uint64_t register_count = 331;

    // Writes rows FirstId to FirstId + 330.
    static void initialize_registers(RegisterInfo* first_row);
};

using AArch64 = AArch64Description<595>;
extern template class AArch64Description<595>;

}  // namespace tormo::arch::desc
