#pragma once
// One-line text forms of the value types, written by stream output operators: the type's
// name and its fields as name=value, counts in decimal and addresses in hexadecimal.
// Python shows them as the repr of the classes. A form that switches the stream to
// hexadecimal switches it back to decimal before it returns, so forms can be nested.

#include <ostream>

#include "arch/register.h"

namespace tormo::arch {

std::ostream& operator<<(std::ostream& out, const Register& reg);

}  // namespace tormo::arch
