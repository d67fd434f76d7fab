/*
 * Exposes a parse result as a tree that is registered from the leaves up: a type, an argument that
 * holds a type, a function that holds a result type and its arguments, and the unit that holds the
 * functions. Each element class is followed by the class of its vector, because the next level up
 * has a member of that vector type and reading it needs the converter. All four classes share one
 * text form, so a new member needs no printing code here.
 */
#include "python/prototype_classes.h"

#include <vector>

#include <boost/python/class.hpp>
#include <boost/python/init.hpp>

#include "capnp/client/src/prototypes_client.h"
#include "python/py/auto_repr.h"
#include "python/py/wrappers.h"

namespace tormo::python {

namespace bp = boost::python;
namespace proto = network::prototypes::extracted;

void register_capnp_prototypes() {
    // Members bound with py::field are also the ones that pickling and the Arrow columns walk, so
    // a member left out here is missing there as well.
    bp::class_<proto::Type>("Type", "Parsed type", bp::init<>())
        .def(py::field("name", &proto::Type::name, "Type name -> string"))
        .def(py::field("canonical", &proto::Type::canonical, "Type canonical type -> string"))
        .def(py::field("size", &proto::Type::size, "Type size -> integer"))
        .def("__repr__", &py_repr_object_auto);

    // The "::" keeps this name from being a Python identifier: scripts meet the class through the
    // values they receive.
    py::register_vector<std::vector<proto::Type>>("vector_of_prototypes::Type");

    bp::class_<proto::Argument>("Argument", "Parsed argument", bp::init<>())
        .def(py::field("name", &proto::Argument::name, "Argument name -> string"))
        .def(py::field("type", &proto::Argument::type, "Argument type -> Type"))
        .def("__repr__", &py_repr_object_auto);

    py::register_vector<std::vector<proto::Argument>>("vector_of_prototypes::Argument");

    bp::class_<proto::Function>("Function", "Parsed function", bp::init<>())
        .def(py::field("name", &proto::Function::name, "Function name -> string"))
        .def(py::field("result", &proto::Function::result, "Function result -> Type"))
        .def(py::field("arguments", &proto::Function::arguments, "Function arguments -> list(Arguments)"))
        .def("__repr__", &py_repr_object_auto);

    py::register_vector<std::vector<proto::Function>>("vector_of_prototypes::Function");

    bp::class_<proto::ParsedTranslationUnit>("ParsedTranslationUnit", "Parsed translation unit", bp::init<>())
        .def(py::field("functions", &proto::ParsedTranslationUnit::functions, "Parsed functions -> list(Function)"))
        .def(py::field("unknown_types", &proto::ParsedTranslationUnit::unknown_types, "Unknown types -> list(string)"))
        .def(py::field("diagnostics", &proto::ParsedTranslationUnit::diagnostics, "Diagnostics -> list(string)"))
        .def("__repr__", &py_repr_object_auto);
}

}  // namespace tormo::python
