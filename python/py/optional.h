#pragma once
// Optional classes: every `Optional...` class of the module is registered through
// register_optional: no docstring, a default constructor (empty), and one read/write
// property `value`, None when empty. A class-typed value is handed out as a reference into
// the optional (part_ref): once the optional is emptied it raises instead of touching the
// destroyed value; once it holds a value again, it refers to that one.
//
// The property's getter and setter are one pair for every optional class (optional.cpp);
// what depends on the value type is the optional's table below.

#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include <boost/python/class.hpp>
#include <boost/python/converter/registered.hpp>
#include <boost/python/object.hpp>

#include "python/py/converted_values.h"
#include "python/py/part_ref.h"
#include "python/py/pickling.h"
#include "python/py/pretty.h"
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

// What the shared getter and setter of `value` need of one optional type. `optional` is the
// type's C++ optional, `optional_object` the Python object that holds it; a value is a batch
// of one that new_values made.
struct optional_type {
    // Finds the optional in a Python object.
    const boost::python::converter::registration* registration;
    std::unique_ptr<converted_values> (*new_values)();
    // None when empty; a copy of a number, string or enumeration; otherwise a reference to
    // the value held, into `optional_object`.
    boost::python::object (*value)(const boost::python::object& optional_object, const void* optional);
    // Holds the one item of `value`, or nothing when it is null.
    void (*assign)(void* optional, converted_values* value);
};

template <class T>
class optional_operations {
public:
    static const optional_type& table() {
        static const optional_type type{&boost::python::converter::registered<std::optional<T>>::converters,
                                        &new_values<T>, &value, &assign};
        return type;
    }

private:
    static boost::python::object value(const boost::python::object& optional_object, const void* optional) {
        const std::optional<T>& held = *static_cast<const std::optional<T>*>(optional);
        if (!held) return boost::python::object();
        if constexpr (handed_out_by_reference<T>) {
            return make_ref(optional_object, optional_value_step<T>{});
        } else {
            return boost::python::object(*held);
        }
    }

    static void assign(void* optional, converted_values* value) {
        std::optional<T>& held = *static_cast<std::optional<T>*>(optional);
        if (value != nullptr) {
            held = std::move(values_in<T>(*value).front());
        } else {
            held.reset();
        }
    }
};

// The getter and the setter of `value` for the optional class of `type`.
boost::python::object optional_value_getter(const optional_type& type);
boost::python::object optional_value_setter(const optional_type& type);

// Registers the optional class `name` over std::optional<T>.
template <class T>
boost::python::class_<std::optional<T>> register_optional(const char* name) {
    const optional_type& type = optional_operations<T>::table();
    boost::python::class_<std::optional<T>> optional_class(name);
    property_docstrings docstrings;
    optional_class.add_property("value", optional_value_getter(type), optional_value_setter(type));
    optional_class.def(pickled());
    define_optional_pretty(optional_class);
    return optional_class;
}

}  // namespace tormo::python::py
