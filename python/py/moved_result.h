#pragma once
// Values handed to Python by moving them into their new Python object. The binding
// library's own conversion copies the value from a const reference, which for a list of a
// million elements returned by a method is a second million-element copy on its way out.
//
// - `py::moved(std::move(value))` is the Python object of a value that is not needed after.
// - `py::moved_result` is the call policy of a bound function whose result is handed out so.
//
// The object is of the value's registered class and owns the value through a unique_ptr,
// the holder that the binding library itself gives the objects it takes ownership of: the
// value is found by `extract<T&>` and by the part references into it the same way as one
// made by the class's own conversion. A type without a registered class (numbers, strings,
// enumerations, Python objects, types with a converter of their own) keeps its plain
// conversion.

#include <memory>
#include <type_traits>
#include <utility>

#include <boost/python/converter/object_manager.hpp>
#include <boost/python/converter/registered.hpp>
#include <boost/python/default_call_policies.hpp>
#include <boost/python/handle.hpp>
#include <boost/python/object.hpp>
#include <boost/python/object/make_ptr_instance.hpp>
#include <boost/python/object/pointer_holder.hpp>
#include <boost/python/to_python_value.hpp>

namespace tormo::python::py {

// Whether a T may have a class of its own to be moved into: the rest is never a class_.
template <class T>
constexpr bool may_be_moved_into_instance =
    std::is_class_v<T> && std::is_move_constructible_v<T> && !boost::python::converter::is_object_manager<T>::value;

// A new reference to the Python object of `value`, or null with the Python error set.
template <class T>
    requires(!std::is_reference_v<T>)
PyObject* moved_to_python(T&& value) {
    namespace bp = boost::python;
    if constexpr (may_be_moved_into_instance<T>) {
        if (bp::converter::registered<T>::converters.m_class_object != nullptr) {
            using owned = std::unique_ptr<T>;
            owned held = std::make_unique<T>(std::move(value));
            return bp::objects::make_ptr_instance<T, bp::objects::pointer_holder<owned, T>>::execute(held);
        }
    }
    return bp::to_python_value<const T&>()(value);
}

template <class T>
    requires(!std::is_reference_v<T>)
boost::python::object moved(T&& value) {
    return boost::python::object(boost::python::handle<>(moved_to_python(std::move(value))));
}

// The result converter of moved_result: takes the function's result as the temporary it is.
// Its Python type for signatures is the plain conversion's.
template <class T>
struct moved_to_python_value : boost::python::to_python_value<const T&> {
    PyObject* operator()(T&& value) const { return moved_to_python(std::move(value)); }
};

struct moved_result_converter {
    template <class Result>
    struct apply {
        using type = std::conditional_t<may_be_moved_into_instance<Result>, moved_to_python_value<Result>,
                                        typename boost::python::default_result_converter::apply<Result>::type>;
    };
};

struct moved_result : boost::python::default_call_policies {
    using result_converter = moved_result_converter;
};

}  // namespace tormo::python::py
