#pragma once
// Translation of the program's failures into Python errors.

#include <boost/python/detail/exception_handler.hpp>

namespace tormo::python {

// The handler of the binding library's exception chain for std::runtime_error and its
// subclasses: RuntimeError with the what() text, unchanged, or for an RPC failure its whole
// text, zero bytes included. Bytes that are not UTF-8 are kept as lone surrogates. Every
// other exception is left to the rest of the chain.
bool translate_runtime_error(const boost::python::detail::exception_handler& next, const boost::function0<void>& call);

// Installs translate_runtime_error, once per process: the connection class's registration
// calls it after defining the class and before binding the methods.
void registerExceptions();

}  // namespace tormo::python
