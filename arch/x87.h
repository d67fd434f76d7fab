#pragma once
// X87 floating-point and MMX registers.

#include <cstdint>

#include "arch/register.h"

namespace tormo::arch::desc {

template <std::uint64_t FirstId>
class X87Description {
public:
    static constexpr std::uint64_t first_id = FirstId;
    static constexpr std::uint64_t register_count = 55;

    // Writes rows FirstId to FirstId + 54.
    static void initialize_registers(RegisterInfo* first_row);
};

using X87 = X87Description<141>;
extern template class X87Description<141>;

}  // namespace tormo::arch::desc
