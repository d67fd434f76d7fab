#pragma once
// Python classes of the register model and the `tormo_api.arch` sub-modules.

#include <string>

#include "arch/register.h"

namespace tormo::python {

// Registers the classes, then builds the sub-modules.
void register_arch_desc();
// `iterator_of_RegisterNode`, `RegisterNode`, `Register` and `RegisterCategory`.
void register_arch_classes();
// `tormo_api.arch` and its six processor sub-modules, one attribute per register.
void register_arch_submodules();

// The attribute name of a register in its sub-module: its display name made into a
// Python identifier ('+' and '-' spelled out, the keyword "if" suffixed).
std::string python_name_of_register(tormo::arch::Register reg);

}  // namespace tormo::python
