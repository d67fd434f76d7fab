#include "python/exceptions.h"

#include <stdexcept>

#include <boost/python/errors.hpp>

namespace tormo::python {

bool translate_runtime_error(const boost::python::detail::exception_handler& next, const boost::function0<void>& call) {
    try {
        return next(call);
    } catch (const std::runtime_error& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
        return true;
    }
}

void registerExceptions() {
    boost::python::detail::register_exception_handler(&translate_runtime_error);
}

}  // namespace tormo::python
