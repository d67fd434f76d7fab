/*
 * Finds the C++ object inside a method's `self`, turning a failed lookup into a pending Python
 * TypeError plus a C++ exception.
 */
#include "python/py/container_method.h"

#include <boost/python/converter/from_python.hpp>
#include <boost/python/errors.hpp>

namespace tormo::python::py {

void* cpp_object_in(const boost::python::object& self, const boost::python::converter::registration& registration,
                    const char* method) {
    // An lvalue lookup builds no temporary from another Python type, so changes made through the
    // pointer reach `self`.
    void* found = boost::python::converter::get_lvalue_from_python(self.ptr(), registration);
    if (found == nullptr) raise_wrong_self(self, registration, method);
    return found;
}

void raise_wrong_self(const boost::python::object& self, const boost::python::converter::registration& registration,
                      const char* method) {
    PyErr_Format(PyExc_TypeError, "descriptor '%s' requires a '%s' object but received '%s'", method,
                 registration.get_class_object()->tp_name, Py_TYPE(self.ptr())->tp_name);
    // The exception carries no message itself, so the Python error must be set first.
    throw boost::python::error_already_set();
}

}  // namespace tormo::python::py
