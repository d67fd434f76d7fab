#include "arch/x87.h"

namespace tormo::arch::desc {

template <std::uint64_t FirstId>
void X87Description<FirstId>::initialize_registers(RegisterInfo* /*first_row*/) {
    // The rows of this description are not written yet: its id range stays blank.
}

template class X87Description<141>;

}  // namespace tormo::arch::desc
