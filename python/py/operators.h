#pragma once
// Operator sets that several value classes bind alike, as visitors for `class_::def`.

#include <cstddef>
#include <cstdint>

#include <boost/container_hash/hash.hpp>
#include <boost/python/def_visitor.hpp>
#include <boost/python/operators.hpp>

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
// address moved by an offset.
struct offset_arithmetic : boost::python::def_visitor<offset_arithmetic> {
    template <class Class>
    void visit(Class& c) const {
        namespace bp = boost::python;
        c.def(bp::self += std::int64_t())
            .def(bp::self -= std::int64_t())
            .def(bp::self + std::int64_t())
            .def(bp::self - std::int64_t());
    }
};

}  // namespace tormo::python::py
