// The table export of the lists of records (arrow_export.h): the methods every such list
// class shares, and the capsules they hand out.
#include "python/py/arrow_export.h"

#include <memory>
#include <string>
#include <utility>

#include <boost/mpl/vector.hpp>
#include <boost/python/args.hpp>
#include <boost/python/handle.hpp>
#include <boost/python/make_function.hpp>
#include <boost/python/object/add_to_namespace.hpp>
#include <boost/python/tuple.hpp>

#include "python/py/container_method.h"

namespace tormo::python::py::arrow {

namespace {

namespace bp = boost::python;
using method = bound_method<table_type>;

template <class Struct>
void release_in_capsule(PyObject* capsule, const char* name) {
    auto* held = static_cast<Struct*>(PyCapsule_GetPointer(capsule, name));
    if (held == nullptr) {
        PyErr_Clear();
        return;
    }
    if (held->release != nullptr) held->release(held);
    delete held;
}

template <class Struct>
bp::object capsule(std::unique_ptr<Struct> held, const char* name, PyCapsule_Destructor destructor) {
    PyObject* made = PyCapsule_New(held.get(), name, destructor);
    if (made == nullptr) {
        held->release(held.get());
        bp::throw_error_already_set();
    }
    held.release();
    return bp::object(bp::handle<>(made));
}

// The table of the list in `self`. The columns are made first: an enumeration's reads its
// names from its Python class, and no Python code runs between finding the list and reading it.
std::pair<schema_node, array_node> table_in(const method& m, const bp::object& self) {
    const std::unique_ptr<column> elements = m.type->element_column();
    schema_node schema = table_schema(*elements, Py_TYPE(self.ptr())->tp_name);
    const void* list = m.container_in(self);
    elements->add(m.type->first(list), m.type->element_size, m.type->size(list));
    return {std::move(schema), elements->finish()};
}

bp::object arrow_schema(const method& m, const bp::object& self) {
    const std::unique_ptr<column> elements = m.type->element_column();
    m.container_in(self);  // only a list of the class answers
    return schema_capsule(table_schema(*elements, Py_TYPE(self.ptr())->tp_name));
}

// The requested schema is a hint that a producer may ignore: the table has one form.
bp::object arrow_array(const method& m, const bp::object& self, const bp::object& /*requested_schema*/) {
    auto [schema, array] = table_in(m, self);
    bp::object schema_made = schema_capsule(std::move(schema));
    return bp::make_tuple(schema_made, array_capsule(std::move(array)));
}

}  // namespace

bp::object with_requested_schema(const table_type& type, const char* name,
                                 shared_body<table_type, bp::object, const bp::object&> body) {
    return bp::make_function(shared_method<table_type, bp::object, const bp::object&>{{&type, name}, body},
                             bp::default_call_policies(), (bp::arg("self"), bp::arg("requested_schema") = bp::object()),
                             boost::mpl::vector<bp::object, bp::object, const bp::object&>());
}

schema_node table_schema(const column& element, const char* list_class) {
    schema_node node = element.schema("", false);
    node.metadata.emplace_back("tormo_api.list", list_class);
    return node;
}

bp::object schema_capsule(schema_node node) {
    auto held = std::make_unique<ArrowSchema>();
    export_schema(std::move(node), *held);
    return capsule(std::move(held), "arrow_schema",
                   [](PyObject* made) { release_in_capsule<ArrowSchema>(made, "arrow_schema"); });
}

bp::object array_capsule(array_node node) {
    auto held = std::make_unique<ArrowArray>();
    export_array(std::move(node), *held);
    return capsule(std::move(held), "arrow_array",
                   [](PyObject* made) { release_in_capsule<ArrowArray>(made, "arrow_array"); });
}

void define_table_export(const bp::object& list_class, const table_type& type) {
    def_shared(list_class, type, "__arrow_c_schema__", &arrow_schema);
    bp::objects::add_to_namespace(list_class, "__arrow_c_array__",
                                  with_requested_schema(type, "__arrow_c_array__", &arrow_array));
}

}  // namespace tormo::python::py::arrow
