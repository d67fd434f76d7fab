#pragma once
// Optional wrapper classes: every `Optional...` class of the module is registered
// through register_optional, with one read/write property `value`.

#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <boost/python/back_reference.hpp>
#include <boost/python/class.hpp>
#include <boost/python/errors.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/object.hpp>

#include "python/py/member_ref.h"

namespace tormo::python::py {

// Finds the value stored in an optional. What `value` hands out for a class-typed value
// refers to the value through the optional's Python object (member_ref): once the
// optional is emptied the value it pointed to is gone, and reading it raises instead of
// touching freed memory; once the optional holds a value again, it refers to that one.
struct stored_value {
    template <class T>
    T& operator()(std::optional<T>& held) const {
        if (!held) throw std::runtime_error("The optional this value was read from is empty");
        return *held;
    }
};

template <class T>
using optional_value_ref = member_ref<std::optional<T>, T, stored_value>;

// Getter of `value`: None when empty; a new int for an arithmetic value; otherwise a
// reference to the stored value that keeps the optional's Python object alive.
template <class T>
boost::python::object optional_as_ptr(boost::python::back_reference<std::optional<T>&> self) {
    const std::optional<T>& held = self.get();
    if (!held) return boost::python::object();
    if constexpr (std::is_arithmetic_v<T>) {
        return boost::python::object(*held);
    } else {
        return boost::python::object(optional_value_ref<T>(self.source(), stored_value()));
    }
}

// Setter of `value`: None empties the optional; anything else is converted to T and
// copied in. An object that does not convert leaves the optional as it was.
template <class T>
void ptr_as_optional(std::optional<T>& held, boost::python::object assigned) {
    if (assigned.is_none()) {
        held.reset();
        return;
    }
    boost::python::extract<T> converted(assigned);
    if (!converted.check()) {
        PyErr_SetString(PyExc_ValueError, "Wrong type, check the type of the optional you're assigning to with type()");
        boost::python::throw_error_already_set();
    }
    // Copied out before the assignment: the object may refer to this very optional.
    T value = converted();
    if (held) {
        *held = std::move(value);
    } else {
        held.emplace(std::move(value));
    }
}

// Registers the optional class `name` over std::optional<T>: no docstring, a default
// constructor (empty), and the property `value`.
template <class T>
boost::python::class_<std::optional<T>> register_optional(const char* name) {
    if constexpr (!std::is_arithmetic_v<T>) {
        register_member_ref<optional_value_ref<T>>();
    }
    boost::python::class_<std::optional<T>> optional_class(name);
    optional_class.add_property("value", &optional_as_ptr<T>, &ptr_as_optional<T>);
    return optional_class;
}

}  // namespace tormo::python::py
