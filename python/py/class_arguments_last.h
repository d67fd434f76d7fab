#pragma once
// Bound functions that find their class-typed arguments after converting all the others.
//
// The binding library converts a call's arguments one after the other and keeps, for an
// argument of a class type (`self` included), a pointer into its Python object's storage:
// for a list element reached as `points[0]`, a pointer into the list's C++ storage. The
// conversion of any other argument may then run Python code (an int subclass's __bool__
// for a bool, and with some versions of the library an int subclass's __int__ or
// __index__ for an integer; enumerations check the real type, enumeration.h) that grows
// that list, empties that optional or erases that map entry, and the call would read or
// write freed memory. A function made here only checks a class-typed argument's type while
// the arguments are converted; once every conversion has run, it looks each of them up
// again, and then calls, with no Python code in between. A value that the conversion builds
// from another Python type is the call's own and is used as built.
//
//   cls.def("read_byte", py::ordered_function(&running_context::read_byte, bp::arg("address")), doc);
//   cls.def(name, py::ordered_function(callable, policies, signature, keywords), doc);
//
// The docstring and the argument-mismatch message show the declared signature. A body
// that converts Python objects itself (a parameter taken as a Python object) runs Python
// code too: it must find its class-typed values after those conversions, not before.

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

#include <boost/mpl/at.hpp>
#include <boost/mpl/size.hpp>
#include <boost/mpl/vector.hpp>
#include <boost/python/arg_from_python.hpp>
#include <boost/python/args.hpp>
#include <boost/python/back_reference.hpp>
#include <boost/python/converter/from_python.hpp>
#include <boost/python/converter/object_manager.hpp>
#include <boost/python/converter/registered.hpp>
#include <boost/python/converter/rvalue_from_python_data.hpp>
#include <boost/python/default_call_policies.hpp>
#include <boost/python/detail/caller.hpp>
#include <boost/python/object.hpp>
#include <boost/python/object/function_object.hpp>
#include <boost/python/object/py_function.hpp>
#include <boost/python/signature.hpp>

#include "python/py/raise.h"

namespace tormo::python::py {

namespace class_arguments {

template <class Declared>
struct unwrapped {
    using type = Declared;
    static constexpr bool back_reference = false;
};
template <class Declared>
struct unwrapped<boost::python::back_reference<Declared>> {
    using type = Declared;
    static constexpr bool back_reference = true;
};

// Whether an argument declared so is found after the others: every class type but the
// Python object types, whose "conversion" keeps the object itself.
template <class Declared>
constexpr bool found_last = std::is_class_v<std::remove_cvref_t<Declared>> &&
                            !boost::python::converter::is_object_manager<std::remove_cvref_t<Declared>>::value;

// A pointer to a class value would be taken in the first pass, as the binding library
// takes it; a PyObject* is the argument itself.
template <class Declared, class Pointee = std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<Declared>>>>
constexpr bool is_class_pointer =
    std::is_pointer_v<std::remove_cvref_t<Declared>> && std::is_class_v<Pointee> && !std::is_same_v<Pointee, PyObject>;

// A class-typed argument between its conversion and the call: its Python object, and the
// value converted from it when that value is the call's own.
template <class Declared>
class found_later {
    using inner = typename unwrapped<Declared>::type;

public:
    using value_type = std::remove_cvref_t<inner>;
    // A non-const reference needs the object's own storage; the rest may take a value built
    // from another Python type.
    static constexpr bool lvalue_only =
        std::is_lvalue_reference_v<inner> && !std::is_const_v<std::remove_reference_t<inner>>;

    found_later(PyObject* source, value_type* own) : source_(source), own_(own) {}

    // The argument as declared, looked up in its object now.
    decltype(auto) get() const {
        value_type* value = own_;
        if (value == nullptr) {
            value = static_cast<value_type*>(boost::python::converter::get_lvalue_from_python(
                source_, boost::python::converter::registered<value_type>::converters));
        }
        if (value == nullptr) {
            raise(PyExc_TypeError, "An argument changed its type while the other arguments of the call were converted");
        }
        if constexpr (unwrapped<Declared>::back_reference) {
            return Declared(source_, *value);
        } else {
            return static_cast<value_type&>(*value);
        }
    }

private:
    PyObject* source_;  // borrowed: the call's argument tuple holds it
    value_type* own_;
};

// The binding library's converter for a found_later argument: the first pass checks the
// type only (the same check as for the declared type, so overloads are chosen alike); a
// value built from another Python type is built when the call's arguments are taken.
template <class Declared>
class found_later_converter {
    using argument = found_later<Declared>;
    using value_type = typename argument::value_type;

public:
    using result_type = argument;

    explicit found_later_converter(PyObject* source) : source_(source), data_(first_pass(source)) {}
    found_later_converter(const found_later_converter&) = delete;
    found_later_converter& operator=(const found_later_converter&) = delete;

    bool convertible() const { return data_.stage1.convertible != nullptr; }

    argument operator()() {
        if (data_.stage1.construct == nullptr) return argument(source_, nullptr);
        data_.stage1.construct(source_, &data_.stage1);
        return argument(source_, static_cast<value_type*>(data_.stage1.convertible));
    }

private:
    static boost::python::converter::rvalue_from_python_stage1_data first_pass(PyObject* source) {
        namespace converter = boost::python::converter;
        if constexpr (argument::lvalue_only) {
            converter::rvalue_from_python_stage1_data found{};
            found.convertible =
                converter::get_lvalue_from_python(source, converter::registered<value_type>::converters);
            found.construct = nullptr;
            return found;
        } else {
            return converter::rvalue_from_python_stage1(source, converter::registered<value_type>::converters);
        }
    }

    PyObject* source_;
    // Holds the value built from another Python type, and destroys it after the call.
    boost::python::converter::rvalue_from_python_data<value_type> data_;
};

// How the binding library passes an argument declared so to the ordered callable.
template <class Declared>
using passed = std::conditional_t<found_last<Declared>, found_later<Declared>, Declared>;

template <class Declared>
decltype(auto) found(passed<Declared>&& argument) {
    if constexpr (found_last<Declared>) {
        return argument.get();
    } else {
        return std::forward<passed<Declared>>(argument);
    }
}

// The callable the binding library calls: every argument converted, it finds the
// class-typed ones and calls the function.
template <class Function, class Result, class... Declared>
struct ordered_call {
    Function function;

    Result operator()(passed<Declared>... arguments) {
        return std::invoke(function, found<Declared>(std::forward<passed<Declared>>(arguments))...);
    }
};

template <class... Types>
struct type_list {};

template <class Signature, std::size_t... Index>
type_list<typename boost::mpl::at_c<Signature, Index>::type...> listed(std::index_sequence<Index...>);

template <class Signature>
using listed_t = decltype(listed<Signature>(std::make_index_sequence<boost::mpl::size<Signature>::value>()));

template <class Function, class List>
struct ordered;

template <class Function, class Result, class... Declared>
struct ordered<Function, type_list<Result, Declared...>> {
    static_assert(!(is_class_pointer<Declared> || ...), "take a class-typed argument by reference or by value");
    using callable = ordered_call<Function, Result, Declared...>;
    using signature = boost::mpl::vector<Result, passed<Declared>...>;
};

// The binding library's caller, reporting the declared signature (docstrings, mismatch
// messages) instead of the one it converts.
template <class Callable, class Policies, class Converted, class Declared>
struct declared_caller : boost::python::detail::caller<Callable, Policies, Converted> {
    using boost::python::detail::caller<Callable, Policies, Converted>::caller;

    static boost::python::detail::py_func_sig_info signature() {
        return {boost::python::detail::signature<Declared>::elements(),
                boost::python::detail::get_ret<Policies, Declared>()};
    }
};

inline boost::python::detail::keyword_range keyword_range_of() { return {}; }
template <class Keywords>
boost::python::detail::keyword_range keyword_range_of(const Keywords& keywords) {
    return keywords.range();
}

}  // namespace class_arguments

}  // namespace tormo::python::py

namespace boost::python {

template <class Declared>
struct arg_from_python<tormo::python::py::class_arguments::found_later<Declared>>
    : tormo::python::py::class_arguments::found_later_converter<Declared> {
    using tormo::python::py::class_arguments::found_later_converter<Declared>::found_later_converter;
};

}  // namespace boost::python

namespace tormo::python::py {

// `function` as a Python callable of the declared `signature` (an MPL sequence: result,
// then arguments), its class-typed arguments found after all the others are converted.
// `keywords` is at most one keyword list, as for the binding library's make_function.
template <class Function, class Policies, class Signature, class... Keywords>
    requires(std::is_class_v<Function> && sizeof...(Keywords) <= 1)
boost::python::object ordered_function(Function function, const Policies& policies, Signature,
                                       const Keywords&... keywords) {
    using made = class_arguments::ordered<Function, class_arguments::listed_t<Signature>>;
    using caller =
        class_arguments::declared_caller<typename made::callable, Policies, typename made::signature, Signature>;
    return boost::python::objects::function_object(
        boost::python::objects::py_function(caller(typename made::callable{std::move(function)}, policies)),
        class_arguments::keyword_range_of(keywords...));
}

// A function or member function pointer, with its own signature and the default policies.
template <class Function, class... Keywords>
    requires((std::is_pointer_v<Function> || std::is_member_function_pointer_v<Function>) && sizeof...(Keywords) <= 1)
boost::python::object ordered_function(Function function, const Keywords&... keywords) {
    auto call = [function](auto&&... arguments) -> decltype(auto) {
        return std::invoke(function, std::forward<decltype(arguments)>(arguments)...);
    };
    return ordered_function(call, boost::python::default_call_policies(),
                            boost::python::detail::get_signature(function), keywords...);
}

}  // namespace tormo::python::py
