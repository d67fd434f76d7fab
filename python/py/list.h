#pragma once
// List classes: every `vector_of_...` class of the module is registered through
// register_vector. They behave as Python lists without step slicing: `len`, indexing with
// negative indices and slices, assignment and deletion of items and slices, `in`,
// iteration, `append` and `extend`. A class-typed element is handed out as a reference into
// the list (part_ref), numbers and strings as copies. An element removed or replaced through
// the list keeps the value it had; the references after it follow their elements.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include <boost/python/back_reference.hpp>
#include <boost/python/class.hpp>
#include <boost/python/errors.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/object.hpp>
#include <boost/python/stl_iterator.hpp>

#include "python/py/iterator.h"
#include "python/py/moved_result.h"
#include "python/py/part_ref.h"
#include "python/py/pickling.h"
#include "python/py/raise.h"

namespace tormo::python::py {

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

template <class Vector>
class list_suite {
    using value_type = typename Vector::value_type;
    using step = element_step<Vector>;
    using live = live_parts<step>;
    static constexpr bool by_reference = handed_out_by_reference<value_type>;

public:
    template <class Class>
    static void define(Class& cls) {
        cls.def("__len__", &length)
            .def("__getitem__", &get_item)
            .def("__setitem__", &set_item)
            .def("__delitem__", &delete_item)
            .def("__contains__", &contains)
            .def("__iter__", &iterate)
            .def("append", &append)
            .def("extend", &extend);
    }

private:
    using self_type = boost::python::back_reference<Vector&>;

    // Found again after converting arguments, never taken from the binding library's own
    // conversion of `self`: a conversion may run Python code that changes the list's owner.
    static Vector& list_of(const self_type& self) { return boost::python::extract<Vector&>(self.source())(); }

    static boost::python::object element(const boost::python::object& list, Vector& vector, std::size_t index) {
        if constexpr (by_reference) {
            return make_ref(list, step{index});
        } else {
            return boost::python::object(vector[index]);
        }
    }

    static value_type value_of(PyObject* object, const char* refusal) {
        std::optional<value_type> value = converted<value_type>(object);
        if (!value) raise(PyExc_TypeError, refusal);
        return std::move(*value);
    }

    // An index or a slice as numbers, read before the list is found: reading them may run
    // Python code (`__index__`) that moves the list within its owner or detaches it.
    struct place {
        bool is_slice;
        Py_ssize_t from;
        Py_ssize_t to;  // a slice's end
    };

    static place place_of(PyObject* index) {
        if (PySlice_Check(index)) {
            if (reinterpret_cast<PySliceObject*>(index)->step != Py_None) {
                raise(PyExc_IndexError, "slice step size not supported.");
            }
            Py_ssize_t from = 0, to = 0, step_size = 1;
            if (PySlice_Unpack(index, &from, &to, &step_size) < 0) throw boost::python::error_already_set();
            return {true, from, to};
        }
        if (!PyIndex_Check(index)) raise(PyExc_TypeError, "Invalid index type");
        Py_ssize_t position = PyNumber_AsSsize_t(index, nullptr);  // clamped when too large
        if (position == -1 && PyErr_Occurred()) throw boost::python::error_already_set();
        return {false, position, 0};
    }

    static std::size_t index_in(const Vector& vector, const place& at) {
        const auto size = static_cast<Py_ssize_t>(vector.size());
        Py_ssize_t position = at.from;
        if (position < 0) position += size;
        if (position < 0 || position >= size) raise(PyExc_IndexError, "Index out of range");
        return static_cast<std::size_t>(position);
    }

    // [from, to) of a slice, clipped to the list; `to` is never before `from`.
    static std::pair<std::size_t, std::size_t> bounds_in(const Vector& vector, place at) {
        PySlice_AdjustIndices(static_cast<Py_ssize_t>(vector.size()), &at.from, &at.to, 1);
        return {static_cast<std::size_t>(at.from), static_cast<std::size_t>(std::max(at.from, at.to))};
    }

    // Replaces [from, to) with `items`.
    static void replace(const boost::python::object& list, Vector& vector, std::size_t from, std::size_t to,
                        std::vector<value_type> items) {
        if constexpr (by_reference) move_references(list, vector, from, to, items.size());
        auto at = vector.erase(vector.begin() + static_cast<std::ptrdiff_t>(from),
                               vector.begin() + static_cast<std::ptrdiff_t>(to));
        vector.insert(at, std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }

    // Before [from, to) is replaced with `count` elements: the references into the replaced
    // elements take a copy of them; those after them follow their elements to their new
    // indices, in the order that never puts two on one index.
    static void move_references(const boost::python::object& list, Vector& vector, std::size_t from, std::size_t to,
                                std::size_t count) {
        auto* refs = live::of(list.ptr());
        if (refs == nullptr) return;
        std::vector<part_ref<step>*> replaced, after;
        for (auto ref = refs->lower_bound(from); ref != refs->end(); ++ref) {
            (ref->first < to ? replaced : after).push_back(ref->second);
        }
        for (auto* ref : replaced) ref->detach(vector);
        if (count == to - from) return;
        if (count > to - from) std::reverse(after.begin(), after.end());
        for (auto* ref : after) ref->rekey(ref->step().index - (to - from) + count);
    }

    static std::size_t length(const Vector& vector) { return vector.size(); }

    static boost::python::object get_item(self_type self, PyObject* index) {
        const place at = place_of(index);
        Vector& vector = list_of(self);
        if (at.is_slice) {
            auto [from, to] = bounds_in(vector, at);
            auto first = vector.begin();
            return moved(Vector(first + static_cast<std::ptrdiff_t>(from), first + static_cast<std::ptrdiff_t>(to)));
        }
        return element(self.source(), vector, index_in(vector, at));
    }

    static void set_item(self_type self, PyObject* index, PyObject* assigned) {
        if (PySlice_Check(index)) {
            std::vector<value_type> items;
            if (std::optional<value_type> one = converted<value_type>(assigned)) {
                items.push_back(std::move(*one));
            } else {
                for (boost::python::stl_input_iterator<boost::python::object>
                         item(boost::python::object(boost::python::handle<>(boost::python::borrowed(assigned)))),
                     end;
                     item != end; ++item) {
                    items.push_back(value_of(item->ptr(), "Invalid sequence element"));
                }
            }
            const place at = place_of(index);
            Vector& vector = list_of(self);
            auto [from, to] = bounds_in(vector, at);
            replace(self.source(), vector, from, to, std::move(items));
            return;
        }
        value_type value = value_of(assigned, "Invalid assignment");
        const place at = place_of(index);
        Vector& vector = list_of(self);
        vector[index_in(vector, at)] = std::move(value);
    }

    static void delete_item(self_type self, PyObject* index) {
        const place at = place_of(index);
        Vector& vector = list_of(self);
        if (at.is_slice) {
            auto [from, to] = bounds_in(vector, at);
            replace(self.source(), vector, from, to, {});
        } else {
            const std::size_t removed = index_in(vector, at);
            replace(self.source(), vector, removed, removed + 1, {});
        }
    }

    static bool contains(self_type self, PyObject* candidate) {
        std::optional<value_type> value = converted<value_type>(candidate);
        if (!value) return false;
        const Vector& vector = list_of(self);
        return std::find(vector.begin(), vector.end(), *value) != vector.end();
    }

    // The elements one index after the other, each found when it is reached: a list that
    // grows or shrinks meanwhile is followed.
    static boost::python::object iterate(self_type self) {
        return next_iterator::make(
            [list = self.source(), index = std::size_t{0}]() mutable -> std::optional<boost::python::object> {
                Vector& vector = boost::python::extract<Vector&>(list)();
                if (index >= vector.size()) return std::nullopt;
                return element(list, vector, index++);
            });
    }

    static void append(self_type self, PyObject* item) {
        value_type value = value_of(item, "Attempting to append an invalid type");
        list_of(self).push_back(std::move(value));
    }

    static void extend(self_type self, boost::python::object items) {
        std::vector<value_type> values;
        for (boost::python::stl_input_iterator<boost::python::object> item(items), end; item != end; ++item) {
            values.push_back(value_of(item->ptr(), "Incompatible Data Type"));
        }
        Vector& vector = list_of(self);
        vector.insert(vector.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
    }
};

// Registers the list class `name` over Vector, without docstring. Call it once per list
// type, from the registration function that owns the element type.
template <class Vector>
boost::python::class_<Vector> register_vector(const char* name) {
    boost::python::class_<Vector> list_class(name);
    next_iterator::register_class();
    list_suite<Vector>::define(list_class);
    list_class.def(pickled());
    return list_class;
}

}  // namespace tormo::python::py
