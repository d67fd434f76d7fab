#pragma once
// List and map wrapper classes: every `vector_of_...` and `map_..._to_...` class of the
// module is registered through these two functions, so that all of them behave alike.

#include <boost/python/class.hpp>
#include <boost/python/errors.hpp>
#include <boost/python/suite/indexing/map_indexing_suite.hpp>
#include <boost/python/suite/indexing/vector_indexing_suite.hpp>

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

public:
    static decltype(auto) get_item(Vector& container, typename base::index_type index) {
        if (index >= container.size()) {
            PyErr_SetString(PyExc_IndexError, "Index out of range");
            boost::python::throw_error_already_set();
        }
        return base::get_item(container, index);
    }
};

// Registers the list class `name` over Vector. Call it once per list type, from the
// registration function that owns the element type.
template <class Vector>
boost::python::class_<Vector> register_vector(const char* name) {
    boost::python::class_<Vector> list_class(name);
    list_class.def(checked_vector_suite<Vector>());
    return list_class;
}

// Registers the map class `name` over Map, with element proxies. A proxy of a map looks
// its key up again on every access, so a removed entry raises KeyError.
template <class Map>
boost::python::class_<Map> register_map(const char* name) {
    boost::python::class_<Map> map_class(name);
    map_class.def(boost::python::map_indexing_suite<Map>());
    return map_class;
}

}  // namespace tormo::python::py
