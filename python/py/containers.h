#pragma once
// List and map wrapper classes: every `vector_of_...` and `map_..._to_...` class of the
// module is registered through these two functions, so that all of them behave alike.

#include <string>
#include <type_traits>
#include <utility>

#include <boost/python/back_reference.hpp>
#include <boost/python/class.hpp>
#include <boost/python/errors.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/list.hpp>
#include <boost/python/object.hpp>
#include <boost/python/suite/indexing/map_indexing_suite.hpp>
#include <boost/python/suite/indexing/vector_indexing_suite.hpp>

#include "python/py/member_ref.h"

namespace tormo::python::py {

// The vector indexing suite, with element proxies, whose proxies check their index.
// A proxy is a (list, index) pair; the suite adjusts the index when the list is changed
// through the wrapper, but not when the list is shrunk or replaced through the object
// that owns it (`owner.list = shorter_list`). Such a proxy now reports the missing
// element instead of reading past the end of the vector.
template <class Vector>
class checked_vector_suite
    : public boost::python::vector_indexing_suite<Vector, false, checked_vector_suite<Vector>> {
    using base = boost::python::vector_indexing_suite<Vector, false, checked_vector_suite<Vector>>;
    using element_proxy = boost::python::detail::container_element<Vector, typename base::index_type, checked_vector_suite>;

public:
    using index_type = typename base::index_type;

    static decltype(auto) get_item(Vector& container, index_type index) {
        if (index >= container.size()) {
            PyErr_SetString(PyExc_IndexError, "Index out of range");
            boost::python::throw_error_already_set();
        }
        return base::get_item(container, index);
    }

    // The suite calls these two first in every edit that moves proxies (deleting an
    // element or a slice, assigning a slice): the end of the list is cleared of proxies
    // before the edit.
    static index_type convert_index(Vector& container, PyObject* index) {
        clear_the_end(container);
        return base::convert_index(container, index);
    }
    static index_type get_max_index(Vector& container) {
        clear_the_end(container);
        return base::get_max_index(container);
    }

private:
    // An edit through the list copies out the element of every proxy from the first
    // index it changes up to and including the index just past the last one: the end
    // of the list, when the edit reaches it. A proxy left there by a shrunk list has no
    // element to copy, and the edit would fail halfway with the suite's bookkeeping of
    // its proxies broken. The proxies from the end on move one place further out, in
    // order, so that none sits at the end; they stay past it and keep raising.
    static void clear_the_end(Vector& container) {
        if constexpr (!handed_out_by_reference<typename Vector::value_type>) return;  // no proxies
        auto& links = element_proxy::get_links();
        const index_type end = container.size();
        if (links.find(container, end) == nullptr) return;
        index_type last = end;
        while (links.find(container, last + 1) != nullptr) ++last;
        for (index_type index = last + 1; index-- > end;) {
            boost::python::extract<element_proxy&>(links.find(container, index))().set_index(index + 1);
        }
    }
};

// `__iter__` of a list whose elements are handed out by reference: the elements one
// index after the other through `__getitem__`, so that each is the same checked proxy
// that indexing gives. The suite's own iterator hands out the addresses of the elements,
// which a list shrunk or replaced afterwards no longer holds.
inline boost::python::object iterate_by_index(boost::python::object list) {
    PyObject* iterator = PySeqIter_New(list.ptr());
    if (iterator == nullptr) boost::python::throw_error_already_set();
    return boost::python::object(boost::python::handle<>(iterator));
}

// Finds the entry of a key in a map, and raises KeyError once the key is gone. What
// iterating a map hands out when its values are handed out by reference is an object of
// the suite's entry class that finds its entry this way on every access, through the
// map's Python object (member_ref). The suite's own iterator hands out the address of
// the entry inside the map, which a removed key or a replaced map frees.
template <class Map>
struct entry_of_key {
    typename Map::key_type key;

    typename Map::value_type& operator()(Map& map) const {
        auto entry = map.find(key);
        if (entry == map.end()) {
            PyErr_SetString(PyExc_KeyError, "Invalid key");
            boost::python::throw_error_already_set();
        }
        return *entry;
    }
};

template <class Map>
using map_entry_ref = member_ref<Map, typename Map::value_type, entry_of_key<Map>>;

// `__iter__` of such a map: the entries in key order, as of the start of the iteration.
template <class Map>
boost::python::object iterate_entries(boost::python::back_reference<Map&> map) {
    boost::python::list entries;
    for (const auto& entry : map.get()) entries.append(map_entry_ref<Map>(map.source(), entry_of_key<Map>{entry.first}));
    return entries.attr("__iter__")();
}

// `__delitem__` of such a map. The suite's own looks past the end of its list of the
// map's proxies when none has a key at or after the removed one. As in the suite, the
// proxy of the removed entry takes a copy of the value first, and removing a key that
// the map does not hold changes nothing.
template <class Map>
void delete_entry(Map& map, PyObject* key_object) {
    using suite = boost::python::detail::final_map_derived_policies<Map, false>;
    using entry_proxy = boost::python::detail::container_element<Map, typename Map::key_type, suite>;
    const typename Map::key_type key = suite::convert_index(map, key_object);
    if (PyObject* proxy = entry_proxy::get_links().find(map, key)) {
        entry_proxy& entry = boost::python::extract<entry_proxy&>(proxy)();
        // Out of the suite's bookkeeping while still attached: detaching forgets the map.
        entry_proxy::get_links().remove(entry);
        // A proxy whose key the map no longer holds (the map was replaced through its
        // owner) has nothing to copy; it goes on looking its key up.
        if (map.find(key) != map.end()) entry.detach();
    }
    map.erase(key);
}

// Puts `function` in place of the method `name` that an indexing suite defined, rather
// than beside it as an overload.
template <class Class, class Function>
void replace_method(Class& cls, const char* name, Function function) {
    if (PyObject_DelAttrString(cls.ptr(), name) != 0) boost::python::throw_error_already_set();
    cls.def(name, function);
}

// Registers the list class `name` over Vector. Call it once per list type, from the
// registration function that owns the element type.
template <class Vector>
boost::python::class_<Vector> register_vector(const char* name) {
    boost::python::class_<Vector> list_class(name);
    list_class.def(checked_vector_suite<Vector>());
    if constexpr (handed_out_by_reference<typename Vector::value_type>) {
        replace_method(list_class, "__iter__", &iterate_by_index);
    }
    return list_class;
}

// Registers the map class `name` over Map, with element proxies. A proxy of a map looks
// its key up again on every access, so a removed entry raises KeyError.
template <class Map>
boost::python::class_<Map> register_map(const char* name) {
    boost::python::class_<Map> map_class(name);
    map_class.def(boost::python::map_indexing_suite<Map>());
    if constexpr (handed_out_by_reference<typename Map::mapped_type>) {
        register_member_ref<map_entry_ref<Map>>();
        replace_method(map_class, "__iter__", &iterate_entries<Map>);
        replace_method(map_class, "__delitem__", &delete_entry<Map>);
    }
    return map_class;
}

}  // namespace tormo::python::py
