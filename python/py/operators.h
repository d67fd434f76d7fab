#pragma once
// Operator sets that several value classes bind alike, as visitors for `class_::def`.

#include <cstddef>
#include <cstdint>

#include <boost/container_hash/hash.hpp>
#include <boost/python/def_visitor.hpp>
#include <boost/python/back_reference.hpp>
#include <boost/python/operators.hpp>

#include "python/py/class_arguments_last.h"

namespace tormo::python::py {

// __eq__, and a __hash__ that follows it, so that equal values hash equal and sets and dicts
// of them hold one of each. boost::hash finds the class's hash_value, defined beside its
// bindings over the fields its operator== compares.
struct equality : boost::python::def_visitor<equality> {
    template <class Class>
    void visit(Class& c) const {
        namespace bp = boost::python;
        c.def(bp::self == bp::self).def("__hash__", &hash_of<typename Class::wrapped_type>);
    }

private:
    template <class Value>
    static std::size_t hash_of(const Value& value) {
        return boost::hash<Value>()(value);
    }
};

// __eq__ with its __hash__, then __ne__, __le__, __gt__, __ge__. No __lt__: Python answers
// a < b through the reflected b > a.
struct ordering_operators : boost::python::def_visitor<ordering_operators> {
    template <class Class>
    void visit(Class& c) const {
        namespace bp = boost::python;
        c.def(equality())
            .def(bp::self != bp::self)
            .def(bp::self <= bp::self)
            .def(bp::self > bp::self)
            .def(bp::self >= bp::self);
    }
};

// __iadd__, __isub__, __add__, __sub__ with a signed 64-bit integer on the right: an
// address moved by an offset. Bound as the binding library binds `self += std::int64_t()`
// and the rest, except that `self` is found after the offset is converted, which may run
// Python code that moves the value (an element of a list it grows): class_arguments_last.h.
struct offset_arithmetic : boost::python::def_visitor<offset_arithmetic> {
    template <class Class>
    void visit(Class& c) const {
        using value = typename Class::wrapped_type;
        c.def("__iadd__", ordered_function(&add_in_place<value>))
            .def("__isub__", ordered_function(&subtract_in_place<value>))
            .def("__add__", ordered_function(&plus<value>))
            .def("__sub__", ordered_function(&minus<value>));
    }

private:
    template <class Value>
    static PyObject* add_in_place(boost::python::back_reference<Value&> self, const std::int64_t& offset) {
        self.get() += offset;
        return boost::python::incref(self.source().ptr());
    }
    template <class Value>
    static PyObject* subtract_in_place(boost::python::back_reference<Value&> self, const std::int64_t& offset) {
        self.get() -= offset;
        return boost::python::incref(self.source().ptr());
    }
    template <class Value>
    static PyObject* plus(Value& self, const std::int64_t& offset) {
        return boost::python::detail::convert_result(self + offset);
    }
    template <class Value>
    static PyObject* minus(Value& self, const std::int64_t& offset) {
        return boost::python::detail::convert_result(self - offset);
    }
};

}  // namespace tormo::python::py
