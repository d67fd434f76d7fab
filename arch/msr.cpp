#include "arch/msr.h"

namespace tormo::arch::desc {

template <std::uint64_t FirstId>
void MsrDescription<FirstId>::initialize_registers(RegisterInfo* /*first_row*/) {
    // The rows of this description are not written yet: its id range stays blank.
}

template class MsrDescription<317>;

}  // namespace tormo::arch::desc
