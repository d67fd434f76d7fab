// The getter and setter of `value` of every optional class (optional.h), on the optional's
// table.
#include <memory>

#include <boost/python/object.hpp>

#include "python/py/container_method.h"
#include "python/py/optional.h"
#include "python/py/raise.h"

namespace tormo::python::py {

namespace {

namespace bp = boost::python;
using method = bound_method<optional_type>;

bp::object get_value(const method& m, const bp::object& self) { return m.type->value(self, m.container_in(self)); }

// None empties the optional; anything else is converted to its value type and copied in.
// An object that does not convert leaves the optional as it was. The optional is found
// after the conversion, which may run Python code that moves or empties what holds it (a
// member of a list element, of another optional's value): class_arguments_last.h.
void set_value(const method& m, const bp::object& self, bp::object assigned) {
    std::unique_ptr<converted_values> value;
    if (!assigned.is_none()) {
        value = m.type->new_values();
        if (!value->add(assigned.ptr())) {
            raise(PyExc_ValueError, "Wrong type, check the type of the optional you're assigning to with type()");
        }
    }
    m.type->assign(m.container_in(self), value.get());
}

}  // namespace

bp::object optional_value_getter(const optional_type& type) { return shared_function(type, "value", &get_value); }

bp::object optional_value_setter(const optional_type& type) { return shared_function(type, "value", &set_value); }

}  // namespace tormo::python::py
