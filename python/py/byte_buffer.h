#pragma once
// The buffer of a byte list (`vector_of_unsigned_char`): memoryview(), numpy.frombuffer() and
// bytes() read its bytes where the list holds them, without a copy of their own (bytes()
// makes its one copy).
//
// A list that its Python object owns (a read's answer, a list made in Python) is exported as
// it stands, writable; like a bytearray, it then refuses every change of its size (BufferError)
// until the last view is released, so that its storage never moves under a view, and the view
// keeps the object, and so the storage, alive. A list reached through another object (a page's
// `bytes`, a register's value in a context) lives in storage that its owner may replace at any
// time (a field assigned, an element of the owner's own list removed): it is exported as a
// read-only copy that the view owns.

#include <boost/python/converter/registrations.hpp>
#include <boost/python/object.hpp>

namespace tormo::python::py {

// Gives `list_class`, the byte list class of `registration`, the buffer protocol, its
// `__buffer__` method, and a `__setstate__` that refuses while a view exists.
void export_bytes_as_buffer(const boost::python::object& list_class,
                            const boost::python::converter::registration& registration);

// Raises BufferError when a view of the list held by `list_object` exists: its size must not
// change. Any other list passes.
void refuse_resize_while_exported(PyObject* list_object);

}  // namespace tormo::python::py
