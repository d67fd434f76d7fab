#include "arch/aarch64.h"

namespace tormo::arch::desc {

template <std::uint64_t FirstId>
void AArch64Description<FirstId>::initialize_registers(RegisterInfo* /*first_row*/) {
    // The rows of this description are not written yet: its id range stays blank.
}

template class AArch64Description<595>;

}  // namespace tormo::arch::desc
