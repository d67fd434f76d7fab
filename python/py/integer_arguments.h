#pragma once
// Integer arguments from any integer-like object: the binding library takes a Python int
// (bools and int subclasses such as an IntEnum's members included) where C++ wants an
// integer, and refuses every other object, among them the numpy integers that a table's
// column hands out. Registered once, a conversion for each integer type takes any object
// that Python itself takes as an index (`__index__`) and converts the int it gives as a
// Python int is converted, with the same range checks and errors. Floats, which have no
// `__index__`, stay refused; bools keep their own conversion.
//
// The conversion runs the object's `__index__` when the call's arguments are taken, before
// its class-typed arguments are found (class_arguments_last.h), as every conversion that may
// run Python code must.

namespace tormo::python::py {

// Adds the conversions to the binding library's registry; called once, at import.
void register_integer_arguments();

}  // namespace tormo::python::py
