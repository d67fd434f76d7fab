#pragma once
// Operator sets that several value classes bind alike, as visitors for `class_::def`.

#include <cstdint>

#include <boost/python/def_visitor.hpp>
#include <boost/python/operators.hpp>

namespace tormo::python::py {

// __eq__, __ne__, __le__, __gt__, __ge__, in that order. No __lt__: Python answers a < b
// through the reflected b > a.
struct ordering_operators : boost::python::def_visitor<ordering_operators> {
    template <class Class>
    void visit(Class& c) const {
        namespace bp = boost::python;
        c.def(bp::self == bp::self)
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
