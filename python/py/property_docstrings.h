#pragma once
// The docstring options for adding a property. Newer releases of the binding library give a
// property added without a docstring its getter's generated signature as __doc__, where older
// ones leave it None; with signatures off while the property is added, Python sees the
// docstring given, or None, whichever release builds the module. Every property without a
// docstring of its own is added in the scope of one.

#include <boost/python/docstring_options.hpp>

namespace tormo::python::py {

class property_docstrings {
public:
    property_docstrings() : options_(true, false, false) {}

private:
    // Saves the flags and puts them back when the scope is left.
    boost::python::docstring_options options_;
};

}  // namespace tormo::python::py
