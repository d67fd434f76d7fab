#pragma once
// How IPython and Jupyter show the module's values. Their display asks an object for
// `_repr_pretty_(p, cycle)` before its repr(): a value class writes its class and its fields,
// `MemoryAccess(transition=100, operation=Operation.read, physical_address=0x1000, ...)`, from
// the fields its binding registers (py::field files each one here, as for pickling); a list
// writes its length and its first elements, a map its length and first entries, an optional
// its value. A value nested deeper than a few levels is written as its class alone, and a list
// shows only its first elements, so that what is shown stays short however large the value.
// repr() and str() are not changed.

#include <string>
#include <type_traits>
#include <vector>

#include <boost/python/converter/registered.hpp>
#include <boost/python/object.hpp>

namespace tormo::python::py {

// How a field's value is written.
enum class pretty_kind {
    value,        // as the printer writes it (a nested value by its own _repr_pretty_)
    hexadecimal,  // an integer that is an address or an offset
    enumeration,  // `Class.name`, which the enumeration's own repr would prefix with the module
};

struct pretty_field {
    const char* name;
    pretty_kind kind;
};

// A value class's fields, in the order its binding registers them.
struct pretty_record {
    const boost::python::converter::registration* registration;
    std::vector<pretty_field> fields;
};

// Whether an integer field of this name holds an address or an offset (pretty.cpp).
bool names_an_address(const char* field_name);

// Binds `_repr_pretty_` to `cls`, the value class of `record`, which is filled as its fields
// are registered.
void define_record_pretty(const boost::python::object& cls, const pretty_record& record);

// Binds `_repr_pretty_` to a list, a map or an optional class.
void define_list_pretty(const boost::python::object& cls);
void define_map_pretty(const boost::python::object& cls);
void define_optional_pretty(const boost::python::object& cls);

template <class Owner>
pretty_record& pretty_record_of() {
    static pretty_record record{&boost::python::converter::registered<Owner>::converters, {}};
    return record;
}

// What py::field does for the display: binds `_repr_pretty_` with the class's first field, and
// files each field.
template <class Class, class Owner, class Member>
void pretty_with_field(Class& cls, const char* name, Member Owner::* /*member*/) {
    pretty_record& record = pretty_record_of<Owner>();
    if (record.fields.empty()) define_record_pretty(cls, record);
    pretty_kind kind = pretty_kind::value;
    if constexpr (std::is_enum_v<Member>) {
        kind = pretty_kind::enumeration;
    } else if constexpr (std::is_integral_v<Member> && !std::is_same_v<Member, bool>) {
        if (names_an_address(name)) kind = pretty_kind::hexadecimal;
    }
    record.fields.push_back({name, kind});
}

}  // namespace tormo::python::py
