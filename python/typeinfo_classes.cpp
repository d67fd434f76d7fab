/*
 * Exposes the type description structs and their two enumerations to Python through Boost.Python.
 * MaybeTypeDescription and MaybeField refer to each other: a description holds a vector of fields
 * and a field holds its own type, so Python can walk a type as a tree. Boost.Python finds
 * converters at run time by C++ type, which is why the two classes can be registered in either
 * order, provided the whole registration has run before Python reads such a member. The function
 * keeps no state of its own; its results go to the current Python scope and the converter
 * registry.
 */
#include "python/typeinfo_classes.h"

#include <utility>
#include <vector>

#include <boost/python/class.hpp>
#include <boost/python/init.hpp>

#include "capnp/client/src/typeinfo.h"
#include "python/py/enumeration.h"
#include "python/py/wrappers.h"

namespace tormo::network::typeinfo {

namespace bp = boost::python;
namespace py = tormo::python::py;
using gen::typeinfo::OpenTypeResultKind;
using gen::typeinfo::TypeDescriptionKind;

namespace {

// In the schema's order, which is also its numbering.
constexpr std::pair<const char*, TypeDescriptionKind> description_kinds[] = {
    {"none_kind", TypeDescriptionKind::NONE_KIND},
    {"error_kind", TypeDescriptionKind::ERROR_KIND},
    {"void_kind", TypeDescriptionKind::VOID_KIND},
    {"u8_kind", TypeDescriptionKind::U8_KIND},
    {"u16_kind", TypeDescriptionKind::U16_KIND},
    {"u32_kind", TypeDescriptionKind::U32_KIND},
    {"u64_kind", TypeDescriptionKind::U64_KIND},
    {"u128_kind", TypeDescriptionKind::U128_KIND},
    {"i8_kind", TypeDescriptionKind::I8_KIND},
    {"i16_kind", TypeDescriptionKind::I16_KIND},
    {"i32_kind", TypeDescriptionKind::I32_KIND},
    {"i64_kind", TypeDescriptionKind::I64_KIND},
    {"i128_kind", TypeDescriptionKind::I128_KIND},
    {"f16_kind", TypeDescriptionKind::F16_KIND},
    {"f32_kind", TypeDescriptionKind::F32_KIND},
    {"f48_kind", TypeDescriptionKind::F48_KIND},
    {"f64_kind", TypeDescriptionKind::F64_KIND},
    {"f80_kind", TypeDescriptionKind::F80_KIND},
    {"f128_kind", TypeDescriptionKind::F128_KIND},
    {"bool_kind", TypeDescriptionKind::BOOL_KIND},
    {"class_kind", TypeDescriptionKind::CLASS_KIND},
    {"struct_kind", TypeDescriptionKind::STRUCT_KIND},
    {"interface_kind", TypeDescriptionKind::INTERFACE_KIND},
    {"enum_kind", TypeDescriptionKind::ENUM_KIND},
    {"union_kind", TypeDescriptionKind::UNION_KIND},
    {"pointer_kind", TypeDescriptionKind::POINTER_KIND},
    {"array_kind", TypeDescriptionKind::ARRAY_KIND},
    {"class_declaration_kind", TypeDescriptionKind::CLASS_DECLARATION_KIND},
    {"struct_declaration_kind", TypeDescriptionKind::STRUCT_DECLARATION_KIND},
    {"interface_declaration_kind", TypeDescriptionKind::INTERFACE_DECLARATION_KIND},
    {"union_declaration_kind", TypeDescriptionKind::UNION_DECLARATION_KIND},
    {"enum_declaration_kind", TypeDescriptionKind::ENUM_DECLARATION_KIND},
};

}  // namespace

// Has to run while a Boost.Python scope is current, as in a module's init function, because class_
// adds each class under its name to that scope.
void register_capnp_typeinfo() {
    py::enumeration<OpenTypeResultKind>("OpenTypeResultKind", "kind of an open type result")
        .value("ok", OpenTypeResultKind::OK)
        .value("could_not_open_file", OpenTypeResultKind::COULD_NOT_OPEN_FILE)
        .value("could_not_parse_file", OpenTypeResultKind::COULD_NOT_PARSE_FILE)
        .value("timeout", OpenTypeResultKind::TIMEOUT);

    // A named object, unlike the temporary above, because its values are added one at a time by
    // the loop.
    py::enumeration<TypeDescriptionKind> kinds("TypeDescriptionKind", "kind of a type description");
    // A kind gets its Python name only through a row of description_kinds, so one added to the
    // schema needs a row there too.
    for (const auto& [name, kind] : description_kinds) kinds.value(name, kind);

    // init<>() gives Python a constructor without arguments, which requires the C++ struct to be
    // default constructible; the two classes below rely on the same.
    bp::class_<OpenTypeResult>("OpenTypeResult", "An open type result.", bp::init<>())
        .def(py::field("kind", &OpenTypeResult::kind, "kind of the result -> OpenTypeResultKind"))
        .def(py::field("error_msg", &OpenTypeResult::error_msg, "error msg of the result -> string"));

    bp::class_<MaybeField>("MaybeField", "A maybe field.", bp::init<>())
        .def(py::field("type", &MaybeField::type, "type of field -> MaybeTypeDescription"))
        .def(py::field("name", &MaybeField::name, "name of field -> string"))
        .def(py::field("offset", &MaybeField::offset, "offset of field -> integer"))
        .def(py::field("bitfield_position", &MaybeField::bitfield_position, "bitfield position of field -> integer"))
        .def(py::field("bitfield_length", &MaybeField::bitfield_length, "bitfield length of field -> integer"))
        .def(py::field("item_value", &MaybeField::item_value, "item value of field -> integer"));

    // The converter registry treats std::vector<MaybeField> as a type of its own, so registering
    // MaybeField alone would not cover a vector of it.
    py::register_vector<std::vector<MaybeField>>("vector_of_MaybeField");

    // The fields member relies on the vector registered just above, whose elements lead back to
    // this class through MaybeField::type.
    bp::class_<MaybeTypeDescription>("MaybeTypeDescription", "A mapped memory area.", bp::init<>())
        .def(py::field("kind", &MaybeTypeDescription::kind, "kind of type-> TypeDescriptionKind"))
        .def(py::field("size", &MaybeTypeDescription::size, "size of type -> integer"))
        .def(py::field("name", &MaybeTypeDescription::name, "name of type -> string"))
        .def(py::field("mangled_name", &MaybeTypeDescription::mangled_name, "mangled name of type -> string"))
        .def(py::field("fields", &MaybeTypeDescription::fields, "fields of type -> vector of MaybeField"))
        .def(py::field("error_msg", &MaybeTypeDescription::error_msg, "error msg if kind is error -> string"));

    // Again a C++ type of its own, which the class above does not cover.
    py::register_vector<std::vector<MaybeTypeDescription>>("vector_of_MaybeTypeDescription");
}

}  // namespace tormo::network::typeinfo
