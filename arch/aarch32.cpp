#include "arch/aarch32.h"

namespace tormo::arch::desc {

template <std::uint64_t FirstId>
void AArch32Description<FirstId>::initialize_registers(RegisterInfo* /*first_row*/) {
    // The rows of this description are not written yet: its id range stays blank.
}

template class AArch32Description<573>;

}  // namespace tormo::arch::desc
