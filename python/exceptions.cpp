#include "python/exceptions.h"

#include <stdexcept>
#include <string_view>

#include <boost/python/errors.hpp>

#include "capnp/client/src/errors.h"

namespace tormo::python {

namespace {

// A server's text need not be UTF-8: the bytes that are not become lone surrogates, so that
// nothing is lost (str.encode("utf-8", "surrogateescape") gives them back).
void set_runtime_error(std::string_view text) {
    PyObject* message = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
    // Only a lack of memory fails the decoding, and its own error is then set.
    if (message == nullptr) return;
    PyErr_SetObject(PyExc_RuntimeError, message);
    Py_DECREF(message);
}

}  // namespace

bool translate_runtime_error(const boost::python::detail::exception_handler& next, const boost::function0<void>& call) {
    try {
        return next(call);
    } catch (const network::RpcFailure& failure) {
        set_runtime_error(failure.text());
        return true;
    } catch (const std::runtime_error& error) {
        set_runtime_error(error.what());
        return true;
    }
}

void registerExceptions() { boost::python::detail::register_exception_handler(&translate_runtime_error); }

}  // namespace tormo::python
