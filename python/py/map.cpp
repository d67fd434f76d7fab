// The methods of every map class and of every entry class (map.h), on the map's table.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/python/object.hpp>
#include <boost/python/str.hpp>
#include <boost/python/tuple.hpp>

#include "python/py/container_method.h"
#include "python/py/iterator.h"
#include "python/py/map.h"
#include "python/py/raise.h"

namespace tormo::python::py {

namespace {

namespace bp = boost::python;
using method = bound_method<map_type>;

// `key` converted, read before the map is found.
std::unique_ptr<converted_values> key_of(const map_type& type, PyObject* key) {
    if (PySlice_Check(key)) raise(PyExc_RuntimeError, "Slicing not supported");
    std::unique_ptr<converted_values> converted_key = type.new_keys();
    if (!converted_key->add(key)) raise(PyExc_TypeError, "Invalid index type");
    return converted_key;
}

std::size_t length(const method& m, const bp::object& self) { return m.type->size(m.container_in(self)); }

bp::object get_item(const method& m, const bp::object& self, PyObject* key) {
    std::unique_ptr<converted_values> converted_key = key_of(*m.type, key);
    return m.type->value(self, m.container_in(self), *converted_key);
}

void set_item(const method& m, const bp::object& self, PyObject* key, PyObject* assigned) {
    std::unique_ptr<converted_values> converted_key = key_of(*m.type, key);
    std::unique_ptr<converted_values> value = m.type->new_values();
    if (!value->add(assigned)) raise(PyExc_TypeError, "Invalid assignment");
    m.type->assign(m.container_in(self), *converted_key, *value);
}

void delete_item(const method& m, const bp::object& self, PyObject* key) {
    std::unique_ptr<converted_values> removed = key_of(*m.type, key);
    m.type->erase(self, m.container_in(self), *removed);
}

// The map is found after the key is converted, which may run Python code that moves the
// map (a member of a list element that it grows): class_arguments_last.h.
bool contains(const method& m, const bp::object& self, PyObject* key) {
    std::unique_ptr<converted_values> converted_key = m.type->new_keys();
    if (!converted_key->add(key)) return false;
    return m.type->contains(m.container_in(self), *converted_key);
}

// The entries in key order, each found after the previous key when it is reached: keys
// added or removed meanwhile are followed.
class map_iteration final : public iteration {
public:
    map_iteration(const method& m, bp::object map) : method_(m), map_(std::move(map)) {}

    std::optional<bp::object> next() override {
        const map_type& type = *method_.type;
        const void* map = method_.container_in(map_);
        const void* last = last_ ? cpp_object_in(*last_, *type.entry_registration, method_.name) : nullptr;
        std::optional<bp::object> entry = type.entry_after(map_, map, last);
        if (entry) last_ = *entry;
        return entry;
    }

private:
    method method_;
    bp::object map_;
    std::optional<bp::object> last_;  // the last entry handed out, which holds its key
};

bp::object iterate(const method& m, const bp::object& self) {
    m.container_in(self);  // only a map of the class is iterated
    return next_iterator::make(std::make_shared<map_iteration>(m, self));
}

const void* entry_in(const method& m, const bp::object& self) {
    return cpp_object_in(self, *m.type->entry_registration, m.name);
}

bp::object entry_key(const method& m, const bp::object& self) { return m.type->entry_key(entry_in(m, self)); }

bp::object entry_data(const method& m, const bp::object& self) { return m.type->entry_data(entry_in(m, self)); }

bp::object entry_repr(const method& m, const bp::object& self) {
    const void* entry = entry_in(m, self);
    return bp::str("(%s, %s)") % bp::make_tuple(m.type->entry_key(entry), m.type->entry_data(entry));
}

// An entry travels as the (key, value) pair it shows: it cannot be rebuilt apart from its map.
bp::tuple entry_reduce(const method& m, const bp::object& self) {
    const bp::object pair_type{bp::handle<>(bp::borrowed(reinterpret_cast<PyObject*>(&PyTuple_Type)))};
    return bp::make_tuple(pair_type, bp::make_tuple(m.type->entry_pair(entry_in(m, self))));
}

}  // namespace

void define_map_methods(const bp::object& map_class, const map_type& type) {
    next_iterator::register_class();
    def_shared(map_class, type, "__len__", &length);
    def_shared(map_class, type, "__getitem__", &get_item);
    def_shared(map_class, type, "__setitem__", &set_item);
    def_shared(map_class, type, "__delitem__", &delete_item);
    def_shared(map_class, type, "__contains__", &contains);
    def_shared(map_class, type, "__iter__", &iterate);
}

std::string map_entry_class_name(const char* map_name) {
    return "map_indexing_suite_" + std::string(map_name) + "_entry";
}

void define_map_entry_methods(const bp::object& entry_class, const map_type& type) {
    def_shared(entry_class, type, "__repr__", &entry_repr);
    def_shared(entry_class, type, "data", &entry_data);
    def_shared(entry_class, type, "key", &entry_key);
    def_shared(entry_class, type, "__reduce__", &entry_reduce);
}

}  // namespace tormo::python::py
