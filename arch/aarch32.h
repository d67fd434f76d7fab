#pragma once
// AArch32 registers.

#include <cstdint>

#include "arch/register.h"

namespace tormo::arch::desc {

template <std::uint64_t FirstId>
class AArch32Description {
public:
    static constexpr std::uint64_t first_id = FirstId;
    static constexpr std::uint64_t register_count = 22;

    // Writes rows FirstId to FirstId + 21.
    static void initialize_registers(RegisterInfo* first_row);
};

using AArch32 = AArch32Description<573>;
extern template class AArch32Description<573>;

}  // namespace tormo::arch::desc
