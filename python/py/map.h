#pragma once
// Map classes: every `map_..._to_...` class of the module is registered through
// register_map. By key: `len`, indexing, assignment, deletion (of a key the map does not
// hold: nothing happens) and `in`; iteration gives the entries in key order as objects of
// the class "map_indexing_suite_<map class>_entry", with `key()`, `data()` and a repr
// "(key, value)". A class-typed value is handed out as a reference into the map (part_ref),
// other values as copies. A value removed through the map keeps the value it had.
//
// The methods are one set for every map class and one for every entry class (map.cpp);
// what depends on the key and value types is the map's table below, of plain functions over
// its C++ map and entries.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/python/class.hpp>
#include <boost/python/converter/registered.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/object.hpp>
#include <boost/python/tuple.hpp>

#include "python/py/converted_values.h"
#include "python/py/part_ref.h"
#include "python/py/pickling.h"
#include "python/py/pretty.h"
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

// What the shared map and entry methods need of one map type. `map` is the type's C++ map,
// `map_object` the Python object that holds it, `entry` its map_entry; a key is a batch of
// one that new_keys made, a value one that new_values made.
struct map_type {
    // Find the map, and an entry, in a Python object.
    const boost::python::converter::registration* registration;
    const boost::python::converter::registration* entry_registration;
    std::size_t (*size)(const void* map);
    std::unique_ptr<converted_values> (*new_keys)();
    std::unique_ptr<converted_values> (*new_values)();
    // The value of `key`: a copy, or a reference into `map_object`; KeyError when the map
    // does not hold it.
    boost::python::object (*value)(const boost::python::object& map_object, void* map, const converted_values& key);
    void (*assign)(void* map, converted_values& key, converted_values& value);
    // Removes `key`, if the map holds it; a reference into its value takes a copy first.
    void (*erase)(const boost::python::object& map_object, void* map, const converted_values& key);
    bool (*contains)(const void* map, const converted_values& key);
    // The entry after `last` (null: the first) as a new entry object, or nothing at the end.
    std::optional<boost::python::object> (*entry_after)(const boost::python::object& map_object, const void* map,
                                                        const void* last);
    // An entry's key and value, looked up in its map: KeyError once the map does not hold it.
    boost::python::object (*entry_key)(const void* entry);
    boost::python::object (*entry_data)(const void* entry);
    // An entry as the tuple (key, value) of copies, which share nothing with the map.
    boost::python::tuple (*entry_pair)(const void* entry);
};

template <class Map>
class map_operations {
    using key_type = typename Map::key_type;
    using mapped_type = typename Map::mapped_type;
    using step = entry_value_step<Map>;
    using entry = map_entry<Map>;

public:
    static const map_type& table() {
        namespace converter = boost::python::converter;
        static const map_type type{&converter::registered<Map>::converters,
                                   &converter::registered<entry>::converters,
                                   &size,
                                   &new_values<key_type>,
                                   &new_values<mapped_type>,
                                   &value,
                                   &assign,
                                   &erase,
                                   &contains,
                                   &entry_after,
                                   &entry_key,
                                   &entry_data,
                                   &entry_pair};
        return type;
    }

private:
    static Map& of(void* map) { return *static_cast<Map*>(map); }
    static const Map& of(const void* map) { return *static_cast<const Map*>(map); }
    static const key_type& key_in(const converted_values& key) { return values_in<key_type>(key).front(); }

    static std::size_t size(const void* map) { return of(map).size(); }

    static boost::python::object value_of(const boost::python::object& map_object, Map& map, const key_type& key) {
        if constexpr (handed_out_by_reference<mapped_type>) {
            return make_ref(map_object, step{key});
        } else {
            return boost::python::object(step{key}.find(map));
        }
    }

    static boost::python::object value(const boost::python::object& map_object, void* map,
                                       const converted_values& key) {
        return value_of(map_object, of(map), key_in(key));
    }

    static void assign(void* map, converted_values& key, converted_values& value) {
        of(map).insert_or_assign(std::move(values_in<key_type>(key).front()),
                                 std::move(values_in<mapped_type>(value).front()));
    }

    // A reference whose key the map no longer holds (the map was replaced through its
    // owner) goes on looking its key up.
    static void erase(const boost::python::object& map_object, void* map, const converted_values& key) {
        Map& entries = of(map);
        auto found = entries.find(key_in(key));
        if (found == entries.end()) return;
        if constexpr (handed_out_by_reference<mapped_type>) {
            if (part_ref<step>* ref = live_parts<step>::find(map_object.ptr(), found->first)) ref->detach(entries);
        }
        entries.erase(found);
    }

    static bool contains(const void* map, const converted_values& key) {
        const Map& entries = of(map);
        return entries.find(key_in(key)) != entries.end();
    }

    static std::optional<boost::python::object> entry_after(const boost::python::object& map_object, const void* map,
                                                            const void* last) {
        const Map& entries = of(map);
        auto next = last != nullptr ? entries.upper_bound(static_cast<const entry*>(last)->key) : entries.begin();
        if (next == entries.end()) return std::nullopt;
        return boost::python::object(entry{map_object, next->first});
    }

    static Map& map_of(const entry& found) { return boost::python::extract<Map&>(found.map)(); }

    static typename Map::value_type& found_in_map(const entry& self) {
        Map& map = map_of(self);
        auto at = map.find(self.key);
        if (at == map.end()) raise(PyExc_KeyError, "Invalid key");
        return *at;
    }

    // Copies first, here and below: making a key's object may run the collector, and so code
    // that changes the map.
    static boost::python::object entry_key(const void* found) {
        key_type key = found_in_map(*static_cast<const entry*>(found)).first;
        return boost::python::object(key);
    }

    static boost::python::tuple entry_pair(const void* found) {
        auto [key, value] = found_in_map(*static_cast<const entry*>(found));
        return boost::python::make_tuple(key, value);
    }

    static boost::python::object entry_data(const void* found) {
        const entry& self = *static_cast<const entry*>(found);
        return value_of(self.map, map_of(self), self.key);
    }
};

// Binds the shared map methods to `map_class`, the class of `type`.
void define_map_methods(const boost::python::object& map_class, const map_type& type);

// The name of the entry class of the map class `map_name`.
std::string map_entry_class_name(const char* map_name);

// Binds the shared entry methods to `entry_class`, the entry class of `type`.
void define_map_entry_methods(const boost::python::object& entry_class, const map_type& type);

// Registers the map class `name` over Map, without docstring, and its entry class. Call it
// once per map type, from the registration function that owns the value type.
template <class Map>
boost::python::class_<Map> register_map(const char* name) {
    namespace bp = boost::python;
    const map_type& type = map_operations<Map>::table();
    bp::class_<Map> map_class(name);
    define_map_methods(map_class, type);
    define_map_entry_methods(bp::class_<map_entry<Map>>(map_entry_class_name(name).c_str(), bp::no_init), type);
    map_class.def(pickled());
    define_map_pretty(map_class);
    return map_class;
}

}  // namespace tormo::python::py
