// A shared object that reads the register table from its own static initialiser and at
// exit of the object: loading and unloading it shows the table is filled before the
// first reader and destroyed once.
#include <string>

#include "arch/amd64.h"

namespace {
const std::string read_at_load = tormo::arch::desc::Amd64::rflags.name();

struct ReadAtUnload {
    ~ReadAtUnload() { (void)tormo::arch::desc::Amd64::eflags.name().size(); }
} read_at_unload;
}  // namespace

extern "C" const char* probe_register_name() { return read_at_load.c_str(); }
