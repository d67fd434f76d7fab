#pragma once
// A bound function that hands out a Python object it already holds (a boost::python::object,
// always an instance of T's class): the object goes out as it is, the same object, and the
// signature line names T's class instead of `object`, so that the stubs type the result.
//
//     bp::def("name", &function_returning_object, py::returns_object_of<T>(), ...);

#include <boost/python/converter/registered.hpp>
#include <boost/python/default_call_policies.hpp>
#include <boost/python/object.hpp>

namespace tormo::python::py {

template <class T>
struct object_of_converter {
    template <class Result>
    struct apply {
        struct type {
            bool convertible() const { return true; }
            PyObject* operator()(const boost::python::object& object) const {
                return boost::python::incref(object.ptr());
            }
            const PyTypeObject* get_pytype() const {
                return boost::python::converter::registered<T>::converters.get_class_object();
            }
        };
    };
};

template <class T>
struct returns_object_of : boost::python::default_call_policies {
    using result_converter = object_of_converter<T>;
};

}  // namespace tormo::python::py
