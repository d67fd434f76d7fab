#pragma once
// Lists of records as Arrow tables: every list class whose elements are class values has
// `__arrow_c_schema__` and `__arrow_c_array__` (the Arrow PyCapsule interface), so that
// pyarrow, pandas, polars and DuckDB take it as a table: one row per element, one column per
// field (arrow_columns.h). The module imports none of them.
//
// The array owns copies of the values: the list may change or go first, and the consumer may
// release the array at any time, on any thread, or never.

#include <cstddef>
#include <type_traits>
#include <vector>

#include <boost/python/converter/registered.hpp>
#include <boost/python/object.hpp>

#include "arch/register.h"
#include "python/py/arrow_columns.h"
#include "python/py/container_method.h"

namespace tormo::python::py::arrow {

// Whether a list of T is a table: T is a class value of fields.
template <class T>
inline constexpr bool is_record =
    std::is_class_v<T> && !std::is_same_v<T, std::string> && !std::is_same_v<T, arch::Register> &&
    !columns::is_code<T> && !pickling_detail::is_vector<T>::value && !pickling_detail::is_map<T>::value &&
    !pickling_detail::is_optional<T>::value;

// What exporting a list type needs of it.
struct table_type {
    const boost::python::converter::registration* registration;
    std::unique_ptr<column> (*element_column)();
    std::size_t element_size;
    // The elements' storage: the first, and how many.
    const std::byte* (*first)(const void* list);
    std::size_t (*size)(const void* list);
};

template <class Vector>
const table_type& table_of() {
    using Element = typename Vector::value_type;
    static const table_type type{
        &boost::python::converter::registered<Vector>::converters, &make_column<Element>, sizeof(Element),
        [](const void* list) { return reinterpret_cast<const std::byte*>(static_cast<const Vector*>(list)->data()); },
        [](const void* list) { return static_cast<const Vector*>(list)->size(); }};
    return type;
}

// The schema of a table of `element` columns, from the list class `list_class` (arrow_export.cpp).
schema_node table_schema(const column& element, const char* list_class);

// An Arrow C struct in a PyCapsule named as the PyCapsule interface says, released with the
// capsule unless a consumer took it (arrow_export.cpp).
boost::python::object schema_capsule(schema_node node);
boost::python::object array_capsule(array_node node);

// `body` as the method `name` of the class of `type`, with the PyCapsule interface's optional
// argument `requested_schema`, which the module ignores: its tables have one form.
boost::python::object with_requested_schema(
    const table_type& type, const char* name,
    shared_body<table_type, boost::python::object, const boost::python::object&> body);

// Binds __arrow_c_schema__ and __arrow_c_array__ to `list_class`, the class of `type`.
void define_table_export(const boost::python::object& list_class, const table_type& type);

}  // namespace tormo::python::py::arrow
