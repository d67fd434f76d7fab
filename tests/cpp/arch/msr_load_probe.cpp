// A shared object that looks an MSR number up from its own static initialiser: loading it
// shows the number map is whole before the first reader, in any initialisation order.
#include <string>

#include "arch/msr.h"

namespace {
const std::string read_at_load = tormo::arch::desc::Msr::id_to_register(0xC0000080).name();
}  // namespace

extern "C" const char* probe_msr_name() { return read_at_load.c_str(); }
