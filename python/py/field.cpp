/*
 * Builds the Python property for a field: the getter struct becomes a callable, which is joined
 * with the setter and docstring and set on the class.
 */
#include "python/py/field.h"

#include <boost/mpl/vector.hpp>
#include <boost/python/default_call_policies.hpp>
#include <boost/python/make_function.hpp>

#include "python/py/property_docstrings.h"

namespace tormo::python::py {

boost::python::object field_getter_function(const field_getter& getter) {
    namespace bp = boost::python;
    // The signature is spelled out because a function object's cannot be deduced: result first,
    // then `self`.
    return bp::make_function(getter, bp::default_call_policies(), boost::mpl::vector2<bp::object, bp::object>());
}

void add_field_property(const boost::python::object& cls, const char* name, const field_getter& getter,
                        const boost::python::object& setter, const char* doc) {
    namespace bp = boost::python;
    property_docstrings docstrings;
    // As the binding library adds a property: Python's property(), None where there is nothing.
    const bp::object property{bp::handle<>(bp::borrowed(reinterpret_cast<PyObject*>(&PyProperty_Type)))};
    const bp::object get = field_getter_function(getter);
    // The third argument is the deleter: None, so `del` raises AttributeError, as assignment does
    // when `setter` is None.
    bp::setattr(cls, name, property(get, setter, bp::object(), doc != nullptr ? bp::object(doc) : bp::object()));
}

}  // namespace tormo::python::py
