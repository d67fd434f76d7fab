#include "python/enum_pickling.h"

#include <string_view>

#include <boost/python/dict.hpp>
#include <boost/python/list.hpp>
#include <boost/python/make_function.hpp>
#include <boost/python/object.hpp>
#include <boost/python/scope.hpp>
#include <boost/python/tuple.hpp>

namespace tormo::python {

namespace {

namespace bp = boost::python;

// An enumeration value of the binding library is an int whose name lives in the object
// itself, not in its __dict__. Python's default reduction of an int subclass rebuilds it as
// cls.__new__(cls, number): a new object without a name, whose text form shows the number.
// A named value is pickled as the class attribute it is, as Python pickles the members of
// its own enumerations, so that it comes back as that very object; a number the enumeration
// does not name (one the server sent) comes back as the same unnamed number.
bp::object reduce_enumeration(const bp::object& value) {
    const bp::object cls = value.attr("__class__");
    const bp::object name = bp::getattr(value, "name", bp::object());
    if (!name.is_none() && bp::getattr(cls, name, bp::object()).ptr() == value.ptr()) {
        return cls.attr("__qualname__") + "." + name;
    }
    const bp::object number{bp::handle<>(PyNumber_Long(value.ptr()))};
    return bp::make_tuple(cls, bp::make_tuple(number));
}

bool is_enumeration(PyObject* candidate) {
    if (!PyType_Check(candidate)) return false;
    const PyTypeObject* base = reinterpret_cast<PyTypeObject*>(candidate)->tp_base;
    return base != nullptr && std::string_view(base->tp_name) == "Boost.Python.enum";
}

}  // namespace

void register_enumeration_pickling() {
    const bp::object reduce = bp::make_function(&reduce_enumeration);
    const bp::list attributes = bp::dict(bp::scope().attr("__dict__")).values();
    for (Py_ssize_t i = 0, count = bp::len(attributes); i < count; ++i) {
        bp::object attribute = attributes[i];
        if (is_enumeration(attribute.ptr())) attribute.attr("__reduce__") = reduce;
    }
}

}  // namespace tormo::python
