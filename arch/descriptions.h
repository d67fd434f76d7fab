#pragma once
// The processor descriptions that fill the register description table, each writing
// its own id range.

#include "arch/aarch32.h"
#include "arch/aarch64.h"
#include "arch/amd64.h"
#include "arch/msr.h"
#include "arch/sse2.h"
#include "arch/x87.h"

namespace tormo::arch {

// Writes every built-in row, one description after the other in id order.
inline void init_register_info(RegisterInfo* first_row) {
    desc::Amd64::initialize_registers(first_row);
    desc::X87::initialize_registers(first_row);
    desc::Sse2::initialize_registers(first_row);
    desc::Msr::initialize_registers(first_row);
    desc::AArch32::initialize_registers(first_row);
    desc::AArch64::initialize_registers(first_row);
}

}  // namespace tormo::arch
