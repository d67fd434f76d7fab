#pragma once
// List classes: every `vector_of_...` class of the module is registered through
// register_vector. They behave as Python lists without step slicing: `len`, indexing with
// negative indices and slices, assignment and deletion of items and slices, `in`,
// iteration, `append` and `extend`. A class-typed element is handed out as a reference into
// the list (part_ref), numbers and strings as copies. An element removed or replaced through
// the list keeps the value it had; the references after it follow their elements.
//
// The methods are one set for every list class (list.cpp); what depends on the element type
// is the list's table below, of plain functions over its C++ list. A list of records is also
// an Arrow table (arrow_export.h).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/python/class.hpp>
#include <boost/python/converter/registered.hpp>
#include <boost/python/object.hpp>

#include "python/py/byte_buffer.h"
#include "python/py/arrow_export.h"
#include "python/py/converted_values.h"
#include "python/py/moved_result.h"
#include "python/py/part_ref.h"
#include "python/py/pickling.h"
#include "python/py/pretty.h"
#include "python/py/raise.h"

namespace tormo::python::py {

// The references into the elements of every list type (part_table).
using element_parts = part_table<std::size_t, std::less<std::size_t>>;

// An element of a list, by index: raises once the list is shorter.
template <class Vector>
struct element_step {
    using owner_type = Vector;
    using value_type = typename Vector::value_type;
    using key_type = std::size_t;
    using key_compare = std::less<key_type>;

    std::size_t index;

    key_type key() const { return index; }
    void set_key(std::size_t moved_to) { index = moved_to; }
    value_type& find(Vector& list) const {
        if (index >= list.size()) raise(PyExc_IndexError, "Index out of range");
        return list[index];
    }
};

// What the shared list methods need of one list type. `list` is the type's C++ list,
// `list_object` the Python object that holds it; a batch of items is one that new_items made.
struct list_type {
    // Finds the list in a Python object.
    const boost::python::converter::registration* registration;
    std::size_t (*size)(const void* list);
    // The element at `index`, within the list: a copy, or a reference into `list_object`.
    boost::python::object (*element)(const boost::python::object& list_object, const void* list, std::size_t index);
    // [from, to), within the list, as a new list of the class.
    boost::python::object (*slice)(const void* list, std::size_t from, std::size_t to);
    std::unique_ptr<converted_values> (*new_items)();
    // Replaces [from, to) with the items (none: removes it). The references into removed
    // elements take a copy of them; those after follow their elements.
    void (*replace)(const boost::python::object& list_object, void* list, std::size_t from, std::size_t to,
                    converted_values* items);
    // Assigns the one item of `item` to the element at `index`; its reference stays there.
    void (*assign)(void* list, std::size_t index, converted_values& item);
    // Adds the items at the end, where no reference follows them.
    void (*append)(void* list, converted_values& items);
    // Whether the list holds an element equal to the one item of `item`.
    bool (*contains)(const void* list, const converted_values& item);
};

// What moving the references into a list needs of its element type: to give a reference into
// a removed element a copy of it, and to move a reference to another index.
struct element_reference_moves {
    void (*detach)(void* ref, void* list);
    void (*rekey)(void* ref, std::size_t index);
};

// Before [from, to) of `list` is replaced with `count` elements: the references into the
// replaced elements take a copy of them; those after them follow their elements to their new
// indices, in the order that never puts two on one index.
void move_element_references(PyObject* list_object, void* list, std::size_t from, std::size_t to, std::size_t count,
                             const element_reference_moves& moves);

template <class Vector>
class list_operations {
    using value_type = typename Vector::value_type;
    using step = element_step<Vector>;

public:
    static const list_type& table() {
        static const list_type type{&boost::python::converter::registered<Vector>::converters,
                                    &size,
                                    &element,
                                    &slice,
                                    &new_values<value_type>,
                                    &replace,
                                    &assign,
                                    &append,
                                    &contains};
        return type;
    }

private:
    static Vector& of(void* list) { return *static_cast<Vector*>(list); }
    static const Vector& of(const void* list) { return *static_cast<const Vector*>(list); }

    static std::size_t size(const void* list) { return of(list).size(); }

    static boost::python::object element(const boost::python::object& list_object, const void* list,
                                         std::size_t index) {
        if constexpr (handed_out_by_reference<value_type>) {
            return make_ref(list_object, step{index});
        } else {
            return boost::python::object(of(list)[index]);
        }
    }

    // Copied first, then moved into its object: making the object may run the collector, and
    // so Python code that changes the list.
    static boost::python::object slice(const void* list, std::size_t from, std::size_t to) {
        auto first = of(list).begin();
        return moved(Vector(first + static_cast<std::ptrdiff_t>(from), first + static_cast<std::ptrdiff_t>(to)));
    }

    static void replace(const boost::python::object& list_object, void* list, std::size_t from, std::size_t to,
                        converted_values* items) {
        Vector& vector = of(list);
        const std::size_t count = items != nullptr ? values_in<value_type>(*items).size() : 0;
        if constexpr (handed_out_by_reference<value_type>) move_references(list_object, vector, from, to, count);
        auto first = vector.begin() + static_cast<std::ptrdiff_t>(from);
        auto last = vector.begin() + static_cast<std::ptrdiff_t>(to);
        if (count == 0) {
            vector.erase(first, last);
        } else if constexpr (std::is_trivially_copyable_v<value_type>) {
            std::vector<value_type>& added = values_in<value_type>(*items);
            vector.insert(vector.erase(first, last), added.begin(), added.end());
        } else {
            // Moved element by element into a new list: the code of push_back is made for each
            // list type anyway, a range insert's would be made for this alone.
            Vector spliced;
            spliced.reserve(vector.size() - (to - from) + count);
            for (auto element = vector.begin(); element != first; ++element) spliced.push_back(std::move(*element));
            for (value_type& item : values_in<value_type>(*items)) spliced.push_back(std::move(item));
            for (auto element = last; element != vector.end(); ++element) spliced.push_back(std::move(*element));
            vector.swap(spliced);
        }
    }

    static void move_references(const boost::python::object& list_object, Vector& vector, std::size_t from,
                                std::size_t to, std::size_t count) {
        static constexpr element_reference_moves moves{
            [](void* ref, void* list) { static_cast<part_ref<step>*>(ref)->detach(of(list)); },
            [](void* ref, std::size_t index) { static_cast<part_ref<step>*>(ref)->rekey(index); }};
        static_assert(std::is_same_v<typename live_parts<step>::by_key, element_parts::by_key>);
        move_element_references(list_object.ptr(), &vector, from, to, count, moves);
    }

    static void assign(void* list, std::size_t index, converted_values& item) {
        of(list)[index] = std::move(values_in<value_type>(item).front());
    }

    static void append(void* list, converted_values& items) {
        Vector& vector = of(list);
        std::vector<value_type>& added = values_in<value_type>(items);
        if constexpr (std::is_trivially_copyable_v<value_type>) {
            vector.insert(vector.end(), added.begin(), added.end());
        } else {
            for (value_type& item : added) vector.push_back(std::move(item));
        }
    }

    static bool contains(const void* list, const converted_values& item) {
        const Vector& vector = of(list);
        return std::find(vector.begin(), vector.end(), values_in<value_type>(item).front()) != vector.end();
    }
};

// Binds the shared list methods to `list_class`, the class of `type`.
void define_list_methods(const boost::python::object& list_class, const list_type& type);

// Registers the list class `name` over Vector, without docstring. Call it once per list
// type, from the registration function that owns the element type.
template <class Vector>
boost::python::class_<Vector> register_vector(const char* name) {
    boost::python::class_<Vector> list_class(name);
    define_list_methods(list_class, list_operations<Vector>::table());
    list_class.def(pickled());
    define_list_pretty(list_class);
    if constexpr (std::is_same_v<Vector, std::vector<std::uint8_t>>) {
        export_bytes_as_buffer(list_class, boost::python::converter::registered<Vector>::converters);
    }
    if constexpr (arrow::is_record<typename Vector::value_type>) {
        arrow::define_table_export(list_class, arrow::table_of<Vector>());
    }
    return list_class;
}

}  // namespace tormo::python::py
