#pragma once
// Optional classes: every `Optional...` class of the module is registered through
// register_optional: no docstring, a default constructor (empty), and one read/write
// property `value`, None when empty. A class-typed value is handed out as a reference into
// the optional (part_ref): once the optional is emptied it raises instead of touching the
// destroyed value; once it holds a value again, it refers to that one.

#include <optional>
#include <utility>
#include <variant>

#include <boost/python/back_reference.hpp>
#include <boost/python/class.hpp>
#include <boost/python/errors.hpp>
#include <boost/python/object.hpp>

#include "python/py/part_ref.h"
#include "python/py/pickling.h"
#include "python/py/raise.h"
#include "python/py/property_docstrings.h"

namespace tormo::python::py {

// The value stored in an optional.
template <class T>
struct optional_value_step {
    using owner_type = std::optional<T>;
    using value_type = T;
    using key_type = std::monostate;  // an optional has one part
    using key_compare = std::less<key_type>;

    key_type key() const { return {}; }
    T& find(std::optional<T>& held) const {
        if (!held) raise(PyExc_RuntimeError, "The optional this value was read from is empty");
        return *held;
    }
};

// Getter of `value`: None when empty; a copy of a number, string or enumeration;
// otherwise a reference to the stored value.
template <class T>
boost::python::object optional_as_ptr(boost::python::back_reference<std::optional<T>&> self) {
    const std::optional<T>& held = self.get();
    if (!held) return boost::python::object();
    if constexpr (handed_out_by_reference<T>) {
        return make_ref(self.source(), optional_value_step<T>{});
    } else {
        return boost::python::object(*held);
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
    std::optional<T> value = converted<T>(assigned.ptr());
    if (!value) raise(PyExc_ValueError, "Wrong type, check the type of the optional you're assigning to with type()");
    held = std::move(value);
}

// Registers the optional class `name` over std::optional<T>.
template <class T>
boost::python::class_<std::optional<T>> register_optional(const char* name) {
    boost::python::class_<std::optional<T>> optional_class(name);
    property_docstrings docstrings;
    optional_class.add_property("value", &optional_as_ptr<T>, &ptr_as_optional<T>);
    optional_class.def(pickled());
    return optional_class;
}

}  // namespace tormo::python::py
