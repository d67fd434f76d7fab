#pragma once
// SSE and AVX registers.

#include <cstdint>

#include "arch/register.h"

namespace tormo::arch::desc {

template <std::uint64_t FirstId>
class Sse2Description {
public:
    static constexpr std::uint64_t first_id = FirstId;
    static constexpr std::uint64_t register_count = 121;

    // Writes rows FirstId to FirstId + 120.
    static void initialize_registers(RegisterInfo* first_row);
};

using Sse2 = Sse2Description<196>;
extern template class Sse2Description<196>;

}  // namespace tormo::arch::desc
