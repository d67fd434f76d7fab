/*
 * Wraps a container's walk in a Python iterator: each `__next__` asks the shared state for an item
 * and turns an empty answer into StopIteration. The class must be registered before an iterator is
 * made, or the conversion to Python fails.
 */
#include "python/py/iterator.h"

#include <utility>

#include <boost/python/class.hpp>
#include <boost/python/converter/registry.hpp>
#include <boost/python/errors.hpp>
#include <boost/python/scope.hpp>
#include <boost/python/type_id.hpp>

#include "python/py/pickling.h"

namespace tormo::python::py {

boost::python::object next_iterator::make(std::shared_ptr<iteration> state) {
    return boost::python::object(next_iterator(std::move(state)));
}

void next_iterator::register_class() {
    namespace bp = boost::python;
    const auto* known = bp::converter::registry::query(bp::type_id<next_iterator>());
    // A registry entry can exist before its class does, so the class object is tested too.
    if (known != nullptr && known->m_class_object != nullptr) return;
    // Read before the scope becomes None, which has no module name to give.
    bp::object module_name = bp::scope().attr("__name__");
    bp::scope outside_any_module{bp::object()};
    bp::class_<next_iterator>("iterator", bp::no_init)
        .def(
            "__iter__", +[](bp::object self) { return self; })
        .def("__next__", &next_iterator::next)
        .def(refuses_pickling("cannot pickle 'iterator' object: it is a walk through a container in progress; "
                              "pickle the container, or a list of the items, instead"))
        .attr("__module__") = module_name;
}

boost::python::object next_iterator::next(next_iterator& self) {
    std::optional<boost::python::object> item = self.state_->next();
    // A Python None is still an item; only an empty optional ends the walk.
    if (!item) {
        PyErr_SetNone(PyExc_StopIteration);
        throw boost::python::error_already_set();
    }
    return std::move(*item);
}

}  // namespace tormo::python::py
