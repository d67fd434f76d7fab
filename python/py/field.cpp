#include "python/py/field.h"

#include <boost/mpl/vector.hpp>
#include <boost/python/default_call_policies.hpp>
#include <boost/python/make_function.hpp>

namespace tormo::python::py {

boost::python::object field_getter_function(const field_getter& getter) {
    namespace bp = boost::python;
    return bp::make_function(getter, bp::default_call_policies(), boost::mpl::vector2<bp::object, bp::object>());
}

}  // namespace tormo::python::py
