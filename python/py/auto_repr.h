#pragma once
// The automatic text form, for classes that have no text form of their own:
// "ClassName(attribute=repr, ...)" over every attribute Python lists for the object, in
// dir() order, leaving out names that begin with "__" and callables. Attributes that a
// script adds to an instance are shown like the bound ones. Any Python error met on the way
// (a getter, a repr) is raised as it is.

#include <vector>

#include <boost/python/list.hpp>
#include <boost/python/handle.hpp>
#include <boost/python/object.hpp>
#include <boost/python/str.hpp>

#include "python/py/recursion_bound.h"
#include "util/ranges.h"

namespace tormo::python {

namespace auto_repr_detail {

inline boost::python::object owned(PyObject* result) {
    if (result == nullptr) boost::python::throw_error_already_set();
    return boost::python::object(boost::python::handle<>(result));
}

// A value that shows itself, or a chain of values thousands deep, nests text forms as deep
// as it goes: bounded, with the interpreter's own message for a text form too deep.
struct showing_a_value {
    static constexpr const char* exceeded = "maximum recursion depth exceeded while getting the repr of an object";
};

}  // namespace auto_repr_detail

// "name=repr, ..." without the class name and the parentheses.
inline boost::python::str py_repr_object_attributes(const boost::python::object& object) {
    namespace bp = boost::python;
    using auto_repr_detail::owned;
    const py::recursion_bound<auto_repr_detail::showing_a_value> deeper;
    const bp::object listing = owned(PyObject_Dir(object.ptr()));
    std::vector<bp::object> names;
    for (Py_ssize_t i = 0, count = bp::len(listing); i < count; ++i) names.push_back(listing[i]);

    auto shown = util::make_filter_range(names, [&object](const bp::object& name) {
        return !name.attr("startswith")("__") && PyCallable_Check(bp::getattr(object, name).ptr()) == 0;
    });
    auto texts = util::make_transform_range(shown, [&object](const bp::object& name) {
        return name + "=" + owned(PyObject_Repr(bp::getattr(object, name).ptr()));
    });
    bp::list joined;
    for (const bp::object& text : texts) joined.append(text);
    return bp::str(", ").join(joined);
}

inline boost::python::str py_repr_object_auto(const boost::python::object& object) {
    namespace bp = boost::python;
    const bp::str attributes = py_repr_object_attributes(object);
    const bp::str class_name(object.attr("__class__").attr("__name__"));
    return bp::str(class_name + "(" + attributes + ")");
}

}  // namespace tormo::python
