#pragma once
// Pickling and copying of the module's values, for scripts whose worker processes hand
// their results back (pickle), and for copy.copy / copy.deepcopy, which go the same way.
//
// The state of a value is built from Python numbers, bytes, lists and tuples only, never
// from objects of the module's classes, so that a list of a million accesses pickles as
// plain data:
//   - a bool, an integer or an enumeration: a Python bool or int (an enumeration by its
//     number); a string or a byte list: bytes, whatever its bytes hold; a register: its id;
//   - a list: a list of its elements' states; a map: a list of (key, value) state pairs; an
//     optional: None or its value's state;
//   - a class value: a tuple of its fields' states. The fields are those the type lists for
//     the byte format (`wire`), hidden ones included, which the server expects back as they
//     came; a type that never travels in that format has the fields its binding registers
//     with py::field (a member no property shows, such as a device range's tag, which Python
//     can neither set nor see, is left at its default).
// A value nested deeper than a walk's bound (recursion_bound.h) raises RecursionError.
//
// A Python object's state is (value state, instance __dict__ or None). The binding
// library's pickle support rebuilds it: the class is called without arguments, then
// __setstate__ restores the value. A state that does not fit the value (another shape, a
// number out of range, an unknown register) raises TypeError or ValueError naming where,
// and leaves the object as it was. A copy shares nothing with its original.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/python/class.hpp>
#include <boost/python/converter/registered.hpp>
#include <boost/python/converter/registry.hpp>
#include <boost/python/def_visitor.hpp>
#include <boost/python/errors.hpp>
#include <boost/python/extract.hpp>
#include <boost/mpl/vector.hpp>
#include <boost/python/default_call_policies.hpp>
#include <boost/python/handle.hpp>
#include <boost/python/make_function.hpp>
#include <boost/python/object.hpp>
#include <boost/python/object/find_instance.hpp>
#include <boost/python/object/make_holder.hpp>
#include <boost/python/object/value_holder.hpp>
#include <boost/python/tuple.hpp>
#include <boost/python/type_id.hpp>

#include "arch/register.h"
#include "python/py/container_method.h"
#include "python/py/member_bits.h"
#include "python/py/raise.h"
#include "python/py/recursion_bound.h"
#include "util/codec.h"

namespace tormo::python::py {

// The Arrow column of a member's type (arrow_columns.h), which a list of records exports.
namespace arrow {
class column;
template <class T>
std::unique_ptr<column> make_column();
}  // namespace arrow

// A state that does not fit: the Python exception type, where in the value (".logical",
// "[3]"), and what is wrong.
class bad_state {
public:
    bad_state(PyObject* type, std::string what) : type_(type), what_(std::move(what)) {}

    void inside(const std::string& step) { where_.insert(0, step); }

    [[noreturn]] void raise_for(PyObject* self) const {
        std::string message = std::string("Malformed pickle state for ") + Py_TYPE(self)->tp_name;
        if (!where_.empty()) message += " at " + where_;
        raise(type_, (message + ": " + what_).c_str());
    }

private:
    PyObject* type_;
    std::string where_;
    std::string what_;
};

namespace pickling_detail {

namespace bp = boost::python;
using util::details::described_by_wire;
using util::details::is_map;
using util::details::is_optional;
using util::details::is_vector;

// A value and its state may nest as deep as the value: bounded, like every walk of a value.
struct pickling_a_value {
    static constexpr const char* exceeded = "maximum recursion depth exceeded while pickling a value";
};

// Byte lists, like strings, are bytes whatever they hold.
template <class T>
inline constexpr bool is_byte_list = util::details::is_byte_vector<T>::value;

inline bp::object owned(PyObject* made) {
    if (made == nullptr) bp::throw_error_already_set();
    return bp::object(bp::handle<>(made));
}

[[noreturn]] inline void wrong_type(const char* expected, PyObject* state) {
    throw bad_state(PyExc_TypeError, std::string("expected ") + expected + ", got " + Py_TYPE(state)->tp_name);
}

inline void check_tuple(PyObject* state, std::size_t count) {
    if (!PyTuple_Check(state)) wrong_type("tuple", state);
    if (static_cast<std::size_t>(PyTuple_GET_SIZE(state)) != count) {
        throw bad_state(PyExc_ValueError,
                        "expected " + std::to_string(count) + " items, got " + std::to_string(PyTuple_GET_SIZE(state)));
    }
}

// The Python name of a bound C++ class, for messages.
template <class T>
std::string class_name() {
    const auto* known = bp::converter::registry::query(bp::type_id<T>());
    if (known != nullptr && known->m_class_object != nullptr) return known->m_class_object->tp_name;
    return bp::type_id<T>().name();
}

// What a restored value starts from, as in the byte format: a register has no default.
using util::details::default_value;

template <class Integer>
Integer integer_from(PyObject* state) {
    if (!PyLong_Check(state)) wrong_type("int", state);
    using wide = std::conditional_t<std::is_signed_v<Integer>, long long, unsigned long long>;
    wide number;
    if constexpr (std::is_signed_v<Integer>) {
        number = PyLong_AsLongLong(state);
    } else {
        number = PyLong_AsUnsignedLongLong(state);
    }
    const bool failed = number == static_cast<wide>(-1) && PyErr_Occurred() != nullptr;
    if (failed) PyErr_Clear();
    if (failed || number < static_cast<wide>(std::numeric_limits<Integer>::min()) ||
        number > static_cast<wide>(std::numeric_limits<Integer>::max())) {
        throw bad_state(PyExc_ValueError, "int out of range for its field");
    }
    return static_cast<Integer>(number);
}

}  // namespace pickling_detail

template <class T>
boost::python::object state_of(const T& value);
template <class T>
void restore(PyObject* state, T& value);

namespace pickling_detail {

// A field that its binding registers: its name, its member pointer's bits and plain functions
// made for its owner and member types, over the owner's address. A type without a byte
// format pickles by them; a list of the type exports them as Arrow columns.
struct pickled_field {
    const char* name;
    std::ptrdiff_t member;
    bp::object (*save)(const void* owner, std::ptrdiff_t member);
    void (*load)(PyObject* state, void* owner, std::ptrdiff_t member);
    std::unique_ptr<arrow::column> (*column)();
};

// The tuple of the fields' states (pickling.cpp).
bp::object state_of_fields(const std::vector<pickled_field>& fields, const void* owner);
// Restores each field from its item of the tuple `state`; one that does not fit throws bad_state.
void restore_fields(const std::vector<pickled_field>& fields, PyObject* state, void* owner);

}  // namespace pickling_detail

// The fields that the binding of a type registers, in their order. A type that does not list
// its fields for the byte format pickles by them.
template <class Owner>
class pickled_fields {
public:
    template <class Member>
    static void add(const char* name, Member Owner::* member) {
        fields().push_back({name, member_bits(member), &save<Member>, &load<Member>, &arrow::make_column<Member>});
    }

    static const std::vector<pickling_detail::pickled_field>& registered() { return fields(); }

    static boost::python::object state_of_fields(const Owner& value) {
        if (fields().empty()) {
            raise(PyExc_TypeError, (pickling_detail::class_name<Owner>() + " has no fields to pickle").c_str());
        }
        return pickling_detail::state_of_fields(fields(), &value);
    }

    static void restore_fields(PyObject* state, Owner& value) {
        pickling_detail::restore_fields(fields(), state, &value);
    }

    // Pickling is attached to the class once, with its first field.
    static bool attach() {
        static bool attached = false;
        return !std::exchange(attached, true);
    }

private:
    template <class Member>
    static boost::python::object save(const void* owner, std::ptrdiff_t member) {
        return state_of(static_cast<const Owner*>(owner)->*member_at<Owner, Member>(member));
    }

    template <class Member>
    static void load(PyObject* state, void* owner, std::ptrdiff_t member) {
        restore(state, static_cast<Owner*>(owner)->*member_at<Owner, Member>(member));
    }

    static std::vector<pickling_detail::pickled_field>& fields() {
        static std::vector<pickling_detail::pickled_field> registered;
        return registered;
    }
};

namespace pickling_detail {

// A type's byte-format fields, as a tuple of their states.
template <class T>
bp::object state_of_wire(const T& value) {
    return std::apply(
        [](const auto&... field) {
            bp::object state = owned(PyTuple_New(sizeof...(field)));
            Py_ssize_t index = 0;
            ((PyTuple_SET_ITEM(state.ptr(), index++, bp::incref(state_of(field).ptr()))), ...);
            return state;
        },
        T::wire(value));
}

// Rethrows the bad_state being handled, which the field `index` of a value threw, naming the
// field (pickling.cpp).
[[noreturn]] void rethrow_inside_field(bad_state& error, std::size_t index);

template <class T>
void restore_wire(PyObject* state, T& value) {
    auto fields = T::wire(value);
    check_tuple(state, std::tuple_size_v<decltype(fields)>);
    std::size_t index = 0;
    try {
        std::apply(
            [state, &index](auto&... field) {
                ((restore(PyTuple_GET_ITEM(state, static_cast<Py_ssize_t>(index)), field), ++index), ...);
            },
            fields);
    } catch (bad_state& error) {
        rethrow_inside_field(error, index);
    }
}

// Restores each item of the list `state` into `container` with `add`, a plain function made
// for the container's type; an item that does not fit throws bad_state, naming its index
// (pickling.cpp).
void restore_elements(PyObject* state, void (*add)(PyObject* item, void* container), void* container);

template <class Vector>
void add_element(PyObject* item, void* list) {
    auto element = default_value<typename Vector::value_type>();
    restore(item, element);
    static_cast<Vector*>(list)->push_back(std::move(element));
}

template <class Map>
void add_entry(PyObject* item, void* map) {
    check_tuple(item, 2);
    auto key = default_value<typename Map::key_type>();
    auto mapped = default_value<typename Map::mapped_type>();
    restore(PyTuple_GET_ITEM(item, 0), key);
    restore(PyTuple_GET_ITEM(item, 1), mapped);
    if (!static_cast<Map*>(map)->emplace(std::move(key), std::move(mapped)).second) {
        throw bad_state(PyExc_ValueError, "a key appears twice");
    }
}

}  // namespace pickling_detail

template <class T>
boost::python::object state_of(const T& value) {
    namespace bp = boost::python;
    using namespace pickling_detail;
    if constexpr (std::is_same_v<T, bool>) {
        return bp::object(value);
    } else if constexpr (std::is_integral_v<T>) {
        return bp::object(value);
    } else if constexpr (std::is_enum_v<T>) {
        return bp::object(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_same_v<T, std::string> || is_byte_list<T>) {
        return owned(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(value.data()),
                                               static_cast<Py_ssize_t>(value.size())));
    } else if constexpr (std::is_same_v<T, arch::Register>) {
        return bp::object(value.id());
    } else if constexpr (is_optional<T>::value) {
        return value ? state_of(*value) : bp::object();
    } else if constexpr (is_vector<T>::value) {
        bp::object state = owned(PyList_New(static_cast<Py_ssize_t>(value.size())));
        Py_ssize_t index = 0;
        for (const typename T::value_type& element : value) {
            PyList_SET_ITEM(state.ptr(), index++, bp::incref(state_of(element).ptr()));
        }
        return state;
    } else if constexpr (is_map<T>::value) {
        bp::object state = owned(PyList_New(static_cast<Py_ssize_t>(value.size())));
        Py_ssize_t index = 0;
        for (const auto& [key, mapped] : value) {
            PyList_SET_ITEM(state.ptr(), index++, bp::incref(bp::make_tuple(state_of(key), state_of(mapped)).ptr()));
        }
        return state;
    } else {
        static_assert(std::is_class_v<T>, "no pickled state for this type");
        const recursion_bound<pickling_a_value> deeper;
        if constexpr (described_by_wire<T>) {
            return state_of_wire(value);
        } else {
            return pickled_fields<T>::state_of_fields(value);
        }
    }
}

// Restores value from state; a state that does not fit throws bad_state, and may leave
// value half restored: callers restore into a value of their own.
template <class T>
void restore(PyObject* state, T& value) {
    using namespace pickling_detail;
    if constexpr (std::is_same_v<T, bool>) {
        if (!PyBool_Check(state)) wrong_type("bool", state);
        value = state == Py_True;
    } else if constexpr (std::is_integral_v<T>) {
        value = integer_from<T>(state);
    } else if constexpr (std::is_enum_v<T>) {
        value = static_cast<T>(integer_from<std::underlying_type_t<T>>(state));
    } else if constexpr (std::is_same_v<T, std::string> || is_byte_list<T>) {
        if (!PyBytes_Check(state)) wrong_type("bytes", state);
        const auto* first = reinterpret_cast<const typename T::value_type*>(PyBytes_AS_STRING(state));
        value.assign(first, first + PyBytes_GET_SIZE(state));
    } else if constexpr (std::is_same_v<T, arch::Register>) {
        const auto id = integer_from<std::uint64_t>(state);
        try {
            value = arch::Description::register_from_id(id);
        } catch (const std::out_of_range& unknown) {
            throw bad_state(PyExc_ValueError, unknown.what());
        }
    } else if constexpr (is_optional<T>::value) {
        if (state == Py_None) {
            value.reset();
        } else {
            auto present = default_value<typename T::value_type>();
            restore(state, present);
            value = std::move(present);
        }
    } else if constexpr (is_vector<T>::value) {
        value.clear();
        restore_elements(state, &add_element<T>, &value);
    } else if constexpr (is_map<T>::value) {
        value.clear();
        restore_elements(state, &add_entry<T>, &value);
    } else {
        const recursion_bound<pickling_a_value> deeper;
        if constexpr (described_by_wire<T>) {
            restore_wire(state, value);
        } else {
            pickled_fields<T>::restore_fields(state, value);
        }
    }
}

namespace pickling_detail {

// A state's instance attributes are a dict, or None.
inline void check_attributes(PyObject* attributes) {
    if (attributes != Py_None && !PyDict_Check(attributes)) wrong_type("dict or None", attributes);
}

// The value and the instance attributes that a state gives, or the error raised for self.
template <class T>
std::pair<T, bp::object> read_state(PyObject* self, PyObject* state) {
    T restored = default_value<T>();
    bp::object attributes;
    try {
        check_tuple(state, 2);
        restore(PyTuple_GET_ITEM(state, 0), restored);
        attributes = bp::object(bp::handle<>(bp::borrowed(PyTuple_GET_ITEM(state, 1))));
        check_attributes(attributes.ptr());
    } catch (const bad_state& error) {
        error.raise_for(self);
    }
    return {std::move(restored), std::move(attributes)};
}

inline void add_attributes(const bp::object& self, const bp::object& attributes) {
    if (!attributes.is_none()) self.attr("__dict__").attr("update")(attributes);
}

}  // namespace pickling_detail

// What pickling a value class needs of its C++ type, as plain functions made once per type;
// the methods that use them are one for every class (pickling.cpp), and find the value in
// `self` through the registration: a `self` of another class raises TypeError.
struct pickled_type {
    const boost::python::converter::registration* registration;
    // The state of `value`, from a copy of it taken first: making the state's Python objects
    // may run the collector, whose finalizers may change or free the value.
    boost::python::object (*state_of)(const void* value);
    // Restores a value from `state` (throwing bad_state if it does not fit), checks the
    // instance attributes' state, then moves the value into `self`.
    void (*restore)(PyObject* state, PyObject* attributes, const boost::python::object& self);
};

template <class T>
class value_pickling {
public:
    static const pickled_type& table() {
        static const pickled_type type{&boost::python::converter::registered<T>::converters, &state_of_copy,
                                       &restore_value};
        return type;
    }

private:
    static boost::python::object state_of_copy(const void* value) {
        const T copy = *static_cast<const T*>(value);
        return state_of(copy);
    }

    static void restore_value(PyObject* state, PyObject* attributes, const boost::python::object& self) {
        T restored = pickling_detail::default_value<T>();
        restore(state, restored);
        pickling_detail::check_attributes(attributes);
        const auto& registration = boost::python::converter::registered<T>::converters;
        *static_cast<T*>(cpp_object_in(self, registration, "__setstate__")) = std::move(restored);
    }
};

// Binds __getstate__ (the state is (value state, __dict__ or None)) and, unless `restorable`
// is false, __setstate__ to `cls`, the class of `type` (pickling.cpp).
void define_pickling_methods(const boost::python::object& cls, const pickled_type& type, bool restorable);

// Pickling for a class bound without py::field: `.def(py::pickled())`. A class with fields
// gets it with its first py::field. Unpickling calls the class without arguments, then
// __setstate__.
struct pickled : boost::python::def_visitor<pickled> {
    template <class Class>
    void visit(Class& cls) const {
        cls.enable_pickling_(true);  // the state holds __dict__
        define_pickling_methods(cls, value_pickling<typename Class::wrapped_type>::table(), true);
    }
};

// What py::field does for pickling: attaches it to the class with the first field, and
// files the field.
template <class Class, class Owner, class Member>
void pickle_with_field(Class& cls, const char* name, Member Owner::* member) {
    static_assert(std::is_same_v<typename Class::wrapped_type, Owner>, "a field is a member of its own class");
    if (pickled_fields<Owner>::attach()) cls.def(pickled());
    pickled_fields<Owner>::add(name, member);
}

// Binds __reduce__ to `cls`: the object is rebuilt by the class's __new__, then given its
// state by __setstate__, under every protocol (pickling.cpp).
void define_reduce_by_new(const boost::python::object& cls);

// A value handle that Python cannot construct (no __init__), such as a register: it is
// rebuilt by the class's __new__, and __setstate__ gives the empty object its value. Only an
// object of the class takes one (the binding library would write a holder into any object),
// and one that already holds a value (possibly a constant of the module) refuses it.
struct pickled_without_init : boost::python::def_visitor<pickled_without_init> {
    template <class Class>
    void visit(Class& cls) const {
        using T = typename Class::wrapped_type;
        define_reduce_by_new(cls);
        define_pickling_methods(cls, value_pickling<T>::table(), false);
        cls.def("__setstate__", &setstate<T>);
    }

private:
    template <class T>
    static void setstate(boost::python::object self, boost::python::object state) {
        namespace bp = boost::python;
        const auto& registration = bp::converter::registered<T>::converters;
        if (!PyObject_TypeCheck(self.ptr(), registration.get_class_object())) {
            raise_wrong_self(self, registration, "__setstate__");
        }
        if (bp::objects::find_instance_impl(self.ptr(), bp::type_id<T>()) != nullptr) {
            raise(PyExc_TypeError, (std::string(Py_TYPE(self.ptr())->tp_name) + " values are immutable").c_str());
        }
        auto [value, attributes] = pickling_detail::read_state<T>(self.ptr(), state.ptr());
        using holder = bp::objects::value_holder<T>;
        bp::objects::make_holder<1>::apply<holder, boost::mpl::vector1<T>>::execute(self.ptr(), value);
        pickling_detail::add_attributes(self, attributes);
    }
};

// An object that stands for something live (a connection to a server) refuses pickle and
// copy with a TypeError that says what to do instead.
class refuses_pickling : public boost::python::def_visitor<refuses_pickling> {
public:
    explicit refuses_pickling(const char* message) : message_(message) {}

    template <class Class>
    void visit(Class& cls) const {
        namespace bp = boost::python;
        auto refuse = [message = message_](const bp::object&) { raise(PyExc_TypeError, message); };
        cls.def("__reduce__",
                bp::make_function(refuse, bp::default_call_policies(), boost::mpl::vector2<void, const bp::object&>()));
    }

private:
    const char* message_;
};

}  // namespace tormo::python::py
