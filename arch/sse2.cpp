#include "arch/sse2.h"

namespace tormo::arch::desc {

template <std::uint64_t FirstId>
void Sse2Description<FirstId>::initialize_registers(RegisterInfo* /*first_row*/) {
    // The rows of this description are not written yet: its id range stays blank.
}

template class Sse2Description<196>;

}  // namespace tormo::arch::desc
