#pragma once
// Raising a Python exception from C++: the error is set, and the C++ exception that
// Boost.Python turns back into it unwinds to the call's boundary.

#include <Python.h>

#include <boost/python/errors.hpp>

namespace tormo::python::py {

[[noreturn]] inline void raise(PyObject* type, const char* message) {
    PyErr_SetString(type, message);
    throw boost::python::error_already_set();
}

}  // namespace tormo::python::py
