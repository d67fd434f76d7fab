#pragma once
// Pickling of the module's enumerations by name.

namespace tormo::python {

// Gives every enumeration class of the module a reduction by name; called once every
// enumeration is registered.
void register_enumeration_pickling();

}  // namespace tormo::python
