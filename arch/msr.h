#pragma once
// Model-specific registers.

#include <cstdint>

#include "arch/register.h"

namespace tormo::arch::desc {

template <std::uint64_t FirstId>
class MsrDescription {
public:
    static constexpr std::uint64_t first_id = FirstId;
    static constexpr std::uint64_t register_count = 256;

    // Writes rows FirstId to FirstId + 255.
    static void initialize_registers(RegisterInfo* first_row);
};

using Msr = MsrDescription<317>;
extern template class MsrDescription<317>;

}  // namespace tormo::arch::desc
