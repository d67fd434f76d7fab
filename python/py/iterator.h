#pragma once
// The iterator that list and map classes hand out from `__iter__`: one Python class for all
// of them, whose `__next__` calls a C++ function until it has nothing more to give.

#include <functional>
#include <optional>
#include <utility>

#include <boost/python/class.hpp>
#include <boost/python/converter/registry.hpp>
#include <boost/python/errors.hpp>
#include <boost/python/object.hpp>
#include <boost/python/scope.hpp>
#include <boost/python/type_id.hpp>

namespace tormo::python::py {

class next_iterator {
public:
    // Gives the next item, or nothing at the end.
    using next_function = std::function<std::optional<boost::python::object>()>;

    static boost::python::object make(next_function next) {
        return boost::python::object(next_iterator(std::move(next)));
    }

    // Once per process, by whichever module of the project registers a list or map class
    // first, while it is being built; the class stays out of the module's namespace, like the
    // binding library's own iterator classes.
    static void register_class() {
        namespace bp = boost::python;
        const auto* known = bp::converter::registry::query(bp::type_id<next_iterator>());
        if (known != nullptr && known->m_class_object != nullptr) return;
        bp::object module_name = bp::scope().attr("__name__");
        bp::scope outside_any_module{bp::object()};
        bp::class_<next_iterator>("iterator", bp::no_init)
            .def(
                "__iter__", +[](bp::object self) { return self; })
            .def("__next__", &next_iterator::next)
            .attr("__module__") = module_name;
    }

private:
    explicit next_iterator(next_function next) : next_(std::move(next)) {}

    static boost::python::object next(next_iterator& self) {
        std::optional<boost::python::object> item = self.next_();
        if (!item) {
            PyErr_SetNone(PyExc_StopIteration);
            throw boost::python::error_already_set();
        }
        return std::move(*item);
    }

    next_function next_;
};

}  // namespace tormo::python::py
