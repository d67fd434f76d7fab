#pragma once
// Enumerations, as the binding library's `enum_` binds them, but accepting as an argument only
// a true instance of the enumeration's class, and made only from a number of the C++ type's
// range.
//
// The library's own check is isinstance(), which also believes an object whose `__class__`
// claims the class; the value is then read as an int would be, and reading a foreign object
// that way calls its __index__ (Python code, in the middle of an argument conversion) or reads
// a number that means nothing. With the check made on the object's real type, such an object
// is refused as any other argument of the wrong type is.
//
// The library keeps a value's name inside the int object, after its number's first digits:
// a larger number (`ServerMode(2**62)`) would overlap it, and its repr, pickling or use as an
// argument would read the number as a pointer. A number outside the C++ type's range raises
// ValueError instead, naming the enumeration and the number; any number within it, named or
// not, makes a value as before.

#include <limits>
#include <stdexcept>
#include <type_traits>

#include <boost/python/converter/registered.hpp>
#include <boost/python/enum.hpp>

namespace tormo::python::py {

// Makes the values of `enumeration_class` only from numbers in [lowest, highest]
// (enumeration.cpp).
void define_checked_construction(const boost::python::object& enumeration_class, long long lowest,
                                 unsigned long long highest);

template <class Enumeration>
class enumeration : public boost::python::enum_<Enumeration> {
public:
    explicit enumeration(const char* name, const char* doc = nullptr) : boost::python::enum_<Enumeration>(name, doc) {
        namespace converter = boost::python::converter;
        // The registry's entries are changed in place by the library itself; the one
        // conversion from Python that `enum_` has just added is the only one of the type.
        auto& registration = const_cast<converter::registration&>(converter::registered<Enumeration>::converters);
        if (registration.rvalue_chain == nullptr || registration.rvalue_chain->next != nullptr) {
            throw std::logic_error("an enumeration must have exactly one conversion from Python");
        }
        registration.rvalue_chain->convertible = &own_instance;
        using number = std::underlying_type_t<Enumeration>;
        // The library converts a value through a C long, and keeps two digits of 30 bits before
        // its name.
        static_assert(sizeof(number) <= 4, "an enumeration's numbers fit in 32 bits");
        define_checked_construction(*this, std::numeric_limits<number>::min(), std::numeric_limits<number>::max());
    }

private:
    static void* own_instance(PyObject* candidate) {
        PyTypeObject* const cls = boost::python::converter::registered<Enumeration>::converters.m_class_object;
        return cls != nullptr && PyObject_TypeCheck(candidate, cls) ? candidate : nullptr;
    }
};

}  // namespace tormo::python::py
