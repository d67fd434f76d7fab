// The parts of pickling (pickling.h) that are one for every type: the walks over a type's
// fields and over a container's items, and the __getstate__ and __setstate__ methods of every
// value class.
#include "python/py/pickling.h"

#include <string>

#include <boost/mpl/vector.hpp>
#include <boost/python/import.hpp>
#include <boost/python/make_function.hpp>

#include "python/py/container_method.h"

namespace tormo::python::py {

namespace pickling_detail {

bp::object state_of_fields(const std::vector<pickled_field>& fields, const void* owner) {
    bp::object state = owned(PyTuple_New(static_cast<Py_ssize_t>(fields.size())));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        PyTuple_SET_ITEM(state.ptr(), static_cast<Py_ssize_t>(i),
                         bp::incref(fields[i].save(owner, fields[i].member).ptr()));
    }
    return state;
}

void restore_fields(const std::vector<pickled_field>& fields, PyObject* state, void* owner) {
    check_tuple(state, fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        try {
            fields[i].load(PyTuple_GET_ITEM(state, static_cast<Py_ssize_t>(i)), owner, fields[i].member);
        } catch (bad_state& error) {
            error.inside(std::string(".") + fields[i].name);
            throw;
        }
    }
}

void rethrow_inside_field(bad_state& error, std::size_t index) {
    error.inside("[field " + std::to_string(index) + "]");
    throw;
}

void restore_elements(PyObject* state, void (*add)(PyObject* item, void* container), void* container) {
    if (!PyList_Check(state)) wrong_type("list", state);
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(state); ++i) {
        try {
            add(PyList_GET_ITEM(state, i), container);
        } catch (bad_state& error) {
            error.inside("[" + std::to_string(i) + "]");
            throw;
        }
    }
}

}  // namespace pickling_detail

namespace {

namespace bp = boost::python;
using method = bound_method<pickled_type>;

bp::tuple getstate(const method& bound, const bp::object& self) {
    bp::object value_state = bound.type->state_of(bound.container_in(self));
    bp::object attributes = self.attr("__dict__");
    return bp::make_tuple(value_state, bp::len(attributes) == 0 ? bp::object() : attributes);
}

// The value is restored whole before it replaces the object's: a state that does not fit
// leaves the object as it was.
void setstate(const method& bound, const bp::object& self, const bp::object& state) {
    bound.container_in(self);  // only an object of the class takes a state
    PyObject* attributes = nullptr;
    try {
        pickling_detail::check_tuple(state.ptr(), 2);
        attributes = PyTuple_GET_ITEM(state.ptr(), 1);
        bound.type->restore(PyTuple_GET_ITEM(state.ptr(), 0), attributes, self);
    } catch (const bad_state& error) {
        error.raise_for(self.ptr());
    }
    pickling_detail::add_attributes(self, bp::object(bp::handle<>(bp::borrowed(attributes))));
}

}  // namespace

void define_reduce_by_new(const boost::python::object& cls) {
    const bp::object rebuild = bp::import("copyreg").attr("__newobj__");
    auto reduce = [rebuild](const bp::object& self) {
        const bp::object cls{bp::handle<>(bp::borrowed(reinterpret_cast<PyObject*>(Py_TYPE(self.ptr()))))};
        return bp::make_tuple(rebuild, bp::make_tuple(cls), self.attr("__getstate__")());
    };
    bp::setattr(
        cls, "__reduce__",
        bp::make_function(reduce, bp::default_call_policies(), boost::mpl::vector2<bp::tuple, const bp::object&>()));
}

void define_pickling_methods(const boost::python::object& cls, const pickled_type& type, bool restorable) {
    def_shared(cls, type, "__getstate__", &getstate);
    if (restorable) def_shared(cls, type, "__setstate__", &setstate);
}

}  // namespace tormo::python::py
