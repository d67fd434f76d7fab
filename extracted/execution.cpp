#include "extracted/execution.h"

namespace tormo::extracted {

execution_point execution_range::end() const {
    if (instruction_index < 0) return {run_name, sequence_identifier + range, instruction_index};
    // Only the low 32 bits of range count; the sum wraps in unsigned arithmetic and is
    // then taken as the signed index.
    const auto index = static_cast<std::uint32_t>(instruction_index) + static_cast<std::uint32_t>(range);
    return {run_name, sequence_identifier, static_cast<std::int32_t>(index)};
}

}  // namespace tormo::extracted
