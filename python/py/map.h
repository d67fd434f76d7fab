#pragma once
// Map classes: every `map_..._to_...` class of the module is registered through
// register_map. By key: `len`, indexing, assignment, deletion (of a key the map does not
// hold: nothing happens) and `in`; iteration gives the entries in key order as objects of
// the class "map_indexing_suite_<map class>_entry", with `key()`, `data()` and a repr
// "(key, value)". A class-typed value is handed out as a reference into the map (part_ref),
// other values as copies. A value removed through the map keeps the value it had.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <boost/python/back_reference.hpp>
#include <boost/python/class.hpp>
#include <boost/python/errors.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/object.hpp>
#include <boost/python/str.hpp>
#include <boost/python/tuple.hpp>

#include "python/py/iterator.h"
#include "python/py/part_ref.h"
#include "python/py/pickling.h"
#include "python/py/raise.h"

namespace tormo::python::py {

// The value of a map entry, by key: raises KeyError once the map does not hold the key.
template <class Map>
struct entry_value_step {
    using owner_type = Map;
    using value_type = typename Map::mapped_type;
    using key_type = typename Map::key_type;
    using key_compare = typename Map::key_compare;

    key_type entry_key;

    const key_type& key() const { return entry_key; }
    value_type& find(Map& map) const {
        auto entry = map.find(entry_key);
        if (entry == map.end()) raise(PyExc_KeyError, "Invalid key");
        return entry->second;
    }
};

// An entry that iteration hands out: the map's Python object and a key, looked up again on
// every access.
template <class Map>
struct map_entry {
    boost::python::object map;
    typename Map::key_type key;
};

template <class Map>
class map_suite {
    using key_type = typename Map::key_type;
    using mapped_type = typename Map::mapped_type;
    using step = entry_value_step<Map>;
    using live = live_parts<step>;
    using entry = map_entry<Map>;
    using self_type = boost::python::back_reference<Map&>;

public:
    template <class Class>
    static void define(Class& cls, const std::string& name) {
        namespace bp = boost::python;
        cls.def("__len__", &length)
            .def("__getitem__", &get_item)
            .def("__setitem__", &set_item)
            .def("__delitem__", &delete_item)
            .def("__contains__", &contains)
            .def("__iter__", &iterate);
        const std::string entry_name = "map_indexing_suite_" + name + "_entry";
        bp::class_<entry>(entry_name.c_str(), bp::no_init)
            .def("__repr__", &entry_repr)
            .def("data", &entry_data)
            .def("key", &entry_key);
    }

private:
    static Map& map_of(const boost::python::object& map) { return boost::python::extract<Map&>(map)(); }

    static key_type key_of(PyObject* key) {
        if (PySlice_Check(key)) raise(PyExc_RuntimeError, "Slicing not supported");
        std::optional<key_type> converted_key = converted<key_type>(key);
        if (!converted_key) raise(PyExc_TypeError, "Invalid index type");
        return std::move(*converted_key);
    }

    static boost::python::object value(const boost::python::object& map, const key_type& key) {
        if constexpr (handed_out_by_reference<mapped_type>) {
            return make_ref(map, step{key});
        } else {
            return boost::python::object(step{key}.find(map_of(map)));
        }
    }

    static std::size_t length(const Map& map) { return map.size(); }

    static boost::python::object get_item(self_type self, PyObject* key) { return value(self.source(), key_of(key)); }

    static void set_item(self_type self, PyObject* key, PyObject* assigned) {
        key_type converted_key = key_of(key);
        std::optional<mapped_type> converted_value = converted<mapped_type>(assigned);
        if (!converted_value) raise(PyExc_TypeError, "Invalid assignment");
        map_of(self.source()).insert_or_assign(std::move(converted_key), std::move(*converted_value));
    }

    // A reference to the removed value takes a copy of it first. One whose key the map no
    // longer holds (the map was replaced through its owner) goes on looking its key up.
    static void delete_item(self_type self, PyObject* key) {
        const key_type removed = key_of(key);
        Map& map = map_of(self.source());
        auto entry = map.find(removed);
        if (entry == map.end()) return;
        if constexpr (handed_out_by_reference<mapped_type>) {
            if (part_ref<step>* ref = live::find(self.source().ptr(), removed)) ref->detach(map);
        }
        map.erase(entry);
    }

    static bool contains(const Map& map, PyObject* key) {
        std::optional<key_type> converted_key = converted<key_type>(key);
        return converted_key && map.find(*converted_key) != map.end();
    }

    // The entries in key order, each found after the previous key when it is reached: keys
    // added or removed meanwhile are followed.
    static boost::python::object iterate(self_type self) {
        return next_iterator::make(
            [map = self.source(), last = std::optional<key_type>()]() mutable -> std::optional<boost::python::object> {
                Map& entries = map_of(map);
                auto next = last ? entries.upper_bound(*last) : entries.begin();
                if (next == entries.end()) return std::nullopt;
                last = next->first;
                return boost::python::object(entry{map, next->first});
            });
    }

    static boost::python::object entry_key(const entry& self) {
        Map& map = map_of(self.map);
        auto found = map.find(self.key);
        if (found == map.end()) raise(PyExc_KeyError, "Invalid key");
        return boost::python::object(found->first);
    }

    static boost::python::object entry_data(const entry& self) { return value(self.map, self.key); }

    static boost::python::object entry_repr(const entry& self) {
        return boost::python::str("(%s, %s)") % boost::python::make_tuple(entry_key(self), entry_data(self));
    }
};

// Registers the map class `name` over Map, without docstring, and its entry class. Call it
// once per map type, from the registration function that owns the value type.
template <class Map>
boost::python::class_<Map> register_map(const char* name) {
    boost::python::class_<Map> map_class(name);
    next_iterator::register_class();
    map_suite<Map>::define(map_class, name);
    map_class.def(pickled());
    return map_class;
}

}  // namespace tormo::python::py
