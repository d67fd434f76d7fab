// The construction of every enumeration class (enumeration.h).
#include "python/py/enumeration.h"

#include <cstddef>
#include <string>

#include <boost/python/dict.hpp>
#include <boost/python/handle.hpp>
#include <boost/python/raw_function.hpp>
#include <boost/python/tuple.hpp>

#include "python/py/raise.h"

namespace tormo::python::py {

namespace {

namespace bp = boost::python;

bp::object owned(PyObject* made) {
    if (made == nullptr) bp::throw_error_already_set();
    return bp::object(bp::handle<>(made));
}

// Where an int's digits start: Python 3.12 moved them into a member of their own.
#if PY_VERSION_HEX >= 0x030C0000
constexpr std::size_t first_digit = offsetof(PyLongObject, long_value.ob_digit);
#else
constexpr std::size_t first_digit = offsetof(PyLongObject, ob_digit);
#endif

// The digits of its number that an enumeration value holds before the binding library's name
// slot, the last member of the object: a number of more digits would overwrite the slot.
std::size_t digits_before_name(PyTypeObject* cls) {
    const auto before_name = static_cast<std::size_t>(cls->tp_basicsize) - sizeof(PyObject*);
    return (before_name - first_digit) / sizeof(digit);
}

// Every way to make a value (int.__new__ on the class included) allocates it here.
PyObject* allocate_value(PyTypeObject* cls, Py_ssize_t digits) {
    if (static_cast<std::size_t>(digits) > digits_before_name(cls)) {
        PyErr_Format(PyExc_ValueError, "%s cannot hold a number that large", cls->tp_name);
        return nullptr;
    }
    return PyType_GenericAlloc(cls, digits);
}

}  // namespace

void define_checked_construction(const bp::object& enumeration_class, long long lowest, unsigned long long highest) {
    auto* const enumeration_type = reinterpret_cast<PyTypeObject*>(enumeration_class.ptr());
    auto make = [enumeration_type, lowest, highest](const bp::tuple& arguments, const bp::dict& keywords) {
        PyObject* const cls = PyTuple_GET_ITEM(arguments.ptr(), 0);
        if (!PyType_Check(cls) || !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(cls), enumeration_type)) {
            PyErr_Format(PyExc_TypeError, "%s.__new__(%R): not a subtype of %s", enumeration_type->tp_name, cls,
                         enumeration_type->tp_name);
            bp::throw_error_already_set();
        }
        // The number as int() makes it, from the same arguments.
        const bp::object rest = arguments.slice(1, bp::len(arguments));
        const bp::object number = owned(PyObject_Call(reinterpret_cast<PyObject*>(&PyLong_Type), rest.ptr(),
                                                      PyDict_Size(keywords.ptr()) > 0 ? keywords.ptr() : nullptr));
        int overflow = 0;
        const long long value = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
        if (value == -1 && PyErr_Occurred() != nullptr) bp::throw_error_already_set();
        const bool fits =
            overflow == 0 && value >= lowest && (value < 0 || static_cast<unsigned long long>(value) <= highest);
        if (!fits) {
            PyErr_Format(PyExc_ValueError, "%S is not a valid %s: its values are %lld to %llu", number.ptr(),
                         enumeration_type->tp_name, lowest, highest);
            bp::throw_error_already_set();
        }
        return owned(PyLong_Type.tp_new(reinterpret_cast<PyTypeObject*>(cls), bp::make_tuple(number).ptr(), nullptr));
    };
    bp::setattr(enumeration_class, "__new__", owned(PyStaticMethod_New(bp::raw_function(make, 1).ptr())));
    enumeration_type->tp_alloc = &allocate_value;
}

}  // namespace tormo::python::py
