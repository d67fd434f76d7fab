// The methods of every list class (list.h), on the list's table.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <boost/python/errors.hpp>
#include <boost/python/handle.hpp>
#include <boost/python/object.hpp>
#include <boost/python/stl_iterator.hpp>

#include "python/py/byte_buffer.h"
#include "python/py/container_method.h"
#include "python/py/iterator.h"
#include "python/py/list.h"
#include "python/py/raise.h"

namespace tormo::python::py {

namespace {

namespace bp = boost::python;
using method = bound_method<list_type>;

// An index or a slice as numbers, read before the list is found: reading them may run
// Python code (`__index__`) that moves the list within its owner or detaches it.
struct place {
    // Chooses how the two numbers are read: an index uses only `from`, a slice both. They are as
    // Python gave them, perhaps negative or past the end, until index_in or bounds_in fits them to
    // a size.
    bool is_slice;
    Py_ssize_t from;
    Py_ssize_t to;  // a slice's end
};

place place_of(PyObject* index) {
    if (PySlice_Check(index)) {
        // Any explicit step is refused, even 1: `a[0:2:1]` raises, `a[0:2]` does not.
        if (reinterpret_cast<PySliceObject*>(index)->step != Py_None) {
            raise(PyExc_IndexError, "slice step size not supported.");
        }
        Py_ssize_t from = 0, to = 0, step_size = 1;
        // Omitted ends come back as 0 and the largest Py_ssize_t, which bounds_in later clips to
        // the size.
        if (PySlice_Unpack(index, &from, &to, &step_size) < 0) throw bp::error_already_set();
        return {true, from, to};
    }
    if (!PyIndex_Check(index)) raise(PyExc_TypeError, "Invalid index type");
    Py_ssize_t position = PyNumber_AsSsize_t(index, nullptr);  // clamped when too large
    // -1 is both a valid index and the error result, so only a pending exception tells them apart.
    if (position == -1 && PyErr_Occurred()) throw bp::error_already_set();
    return {false, position, 0};
}

std::size_t index_in(std::size_t size, const place& at) {
    const auto length = static_cast<Py_ssize_t>(size);
    Py_ssize_t position = at.from;
    // With 5 elements, -2 becomes 3, while -6 becomes -1 and is refused below. A clamped huge
    // index fails the same test.
    if (position < 0) position += length;
    if (position < 0 || position >= length) raise(PyExc_IndexError, "Index out of range");
    return static_cast<std::size_t>(position);
}

// [from, to) of a slice, clipped to the list; `to` is never before `from`.
std::pair<std::size_t, std::size_t> bounds_in(std::size_t size, place at) {
    // `at` is a copy, so the caller's place stays unclipped. With 5 elements, [3:1] gives (3, 3):
    // an empty range at which an assignment inserts.
    PySlice_AdjustIndices(static_cast<Py_ssize_t>(size), &at.from, &at.to, 1);
    return {static_cast<std::size_t>(at.from), static_cast<std::size_t>(std::max(at.from, at.to))};
}

// `object` converted to the element type, as a batch of one.
std::unique_ptr<converted_values> item_of(const list_type& type, PyObject* object, const char* refusal) {
    std::unique_ptr<converted_values> item = type.new_items();
    if (!item->add(object)) raise(PyExc_TypeError, refusal);
    return item;
}

// Each item of the Python iterable `items`, converted; how many.
std::size_t add_each(converted_values& batch, const bp::object& items, const char* refusal) {
    std::size_t count = 0;
    // An object that cannot be iterated, or an iterator that fails, raises here. Items converted
    // so far are only in the batch, so the list is still untouched.
    for (bp::stl_input_iterator<bp::object> item(items), end; item != end; ++item, ++count) {
        if (!batch.add(item->ptr())) raise(PyExc_TypeError, refusal);
    }
    return count;
}

std::size_t length(const method& m, const bp::object& self) { return m.type->size(m.container_in(self)); }

bp::object get_item(const method& m, const bp::object& self, PyObject* index) {
    const place at = place_of(index);
    const void* list = m.container_in(self);
    const std::size_t size = m.type->size(list);
    if (at.is_slice) {
        auto [from, to] = bounds_in(size, at);
        return m.type->slice(list, from, to);
    }
    return m.type->element(self, list, index_in(size, at));
}

void set_item(const method& m, const bp::object& self, PyObject* index, PyObject* assigned) {
    const list_type& type = *m.type;
    if (PySlice_Check(index)) {
        std::unique_ptr<converted_values> items = type.new_items();
        std::size_t count = 1;
        // A value that converts to one element replaces the whole range: `a[1:4] = x` turns three
        // elements into one. Only a value that does not convert is read as an iterable.
        if (!items->add(assigned)) {
            count = add_each(*items, bp::object(bp::handle<>(bp::borrowed(assigned))), "Invalid sequence element");
        }
        // The bounds are clipped only now, against the current size, because iterating the
        // assigned value may have run Python code that changed the list.
        const place at = place_of(index);
        void* list = m.container_in(self);
        auto [from, to] = bounds_in(type.size(list), at);
        // Equal counts, such as three items into [2:5], keep the size, so exported memory is no
        // obstacle to them.
        if (count != to - from) refuse_resize_while_exported(self.ptr());
        type.replace(self, list, from, to, items.get());
        return;
    }
    std::unique_ptr<converted_values> item = item_of(type, assigned, "Invalid assignment");
    const place at = place_of(index);
    void* list = m.container_in(self);
    // The size and the other elements' indices stay as they are, so this needs neither the export
    // check nor a move of references.
    type.assign(list, index_in(type.size(list), at), *item);
}

void delete_item(const method& m, const bp::object& self, PyObject* index) {
    const place at = place_of(index);
    void* list = m.container_in(self);
    const std::size_t size = m.type->size(list);
    refuse_resize_while_exported(self.ptr());
    if (at.is_slice) {
        auto [from, to] = bounds_in(size, at);
        m.type->replace(self, list, from, to, nullptr);
    } else {
        const std::size_t removed = index_in(size, at);
        // A single index is removed as a range of one: index 2 becomes [2, 3).
        m.type->replace(self, list, removed, removed + 1, nullptr);
    }
}

bool contains(const method& m, const bp::object& self, PyObject* candidate) {
    std::unique_ptr<converted_values> item = m.type->new_items();
    // A candidate that cannot be an element is simply not in the list, so `in` gives False where
    // append would raise TypeError.
    if (!item->add(candidate)) return false;
    return m.type->contains(m.container_in(self), *item);
}

// The elements one index after the other, each found when it is reached: a list that
// grows or shrinks meanwhile is followed.
class list_iteration final : public iteration {
public:
    list_iteration(const method& m, bp::object list) : method_(m), list_(std::move(list)) {}

    std::optional<bp::object> next() override {
        // Looked up on every step, since a pointer kept from the previous one could be stale after
        // the list moved within its owner.
        const void* list = method_.container_in(list_);
        // Only the position is remembered. If element 0 is deleted while index_ is 2, the element
        // formerly at 2 is now at 1 and is skipped.
        if (index_ >= method_.type->size(list)) return std::nullopt;
        return method_.type->element(list_, list, index_++);
    }

private:
    method method_;
    // Holds the Python list alive for as long as the iteration exists.
    bp::object list_;
    std::size_t index_ = 0;
};

bp::object iterate(const method& m, const bp::object& self) {
    // Checked here so that a wrong object fails at `iter()` and not at the first `next`.
    m.container_in(self);  // only a list of the class is iterated
    return next_iterator::make(std::make_shared<list_iteration>(m, self));
}

void append(const method& m, const bp::object& self, PyObject* item) {
    std::unique_ptr<converted_values> value = item_of(*m.type, item, "Attempting to append an invalid type");
    refuse_resize_while_exported(self.ptr());
    m.type->append(m.container_in(self), *value);
}

void extend(const method& m, const bp::object& self, bp::object items) {
    std::unique_ptr<converted_values> values = m.type->new_items();
    // All items are converted before the list is touched, so a bad one leaves it unchanged, and
    // `a.extend(a)` on three elements ends at six instead of chasing its own growth.
    add_each(*values, items, "Incompatible Data Type");
    refuse_resize_while_exported(self.ptr());
    m.type->append(m.container_in(self), *values);
}

}  // namespace

void define_list_methods(const bp::object& list_class, const list_type& type) {
    next_iterator::register_class();
    def_shared(list_class, type, "__len__", &length);
    def_shared(list_class, type, "__getitem__", &get_item);
    def_shared(list_class, type, "__setitem__", &set_item);
    def_shared(list_class, type, "__delitem__", &delete_item);
    def_shared(list_class, type, "__contains__", &contains);
    def_shared(list_class, type, "__iter__", &iterate);
    def_shared(list_class, type, "append", &append);
    def_shared(list_class, type, "extend", &extend);
}

void move_element_references(PyObject* list_object, void* list, std::size_t from, std::size_t to, std::size_t count,
                             const element_reference_moves& moves) {
    auto* refs = element_parts::of(list_object);
    if (refs == nullptr) return;
    // Collected first, because detaching and rekeying may alter the table this loop walks.
    // References before `from` are not visited, as their elements stay put.
    std::vector<void*> replaced;
    std::vector<std::pair<void*, std::size_t>> after;  // with its index
    for (auto ref = refs->lower_bound(from); ref != refs->end(); ++ref) {
        if (ref->first < to) {
            replaced.push_back(ref->second);
        } else {
            after.emplace_back(ref->second, ref->first);
        }
    }
    // Must run while the list still holds the old elements, since each reference copies its value
    // from there.
    for (void* ref : replaced) moves.detach(ref, list);
    if (count == to - from) return;
    // When the list grows, the highest index moves first. Replacing [2, 3) with three elements
    // shifts by 2: with references at 3 and 5, 5 goes to 7 before 3 takes 5. When it shrinks,
    // ascending order frees each target in the same way.
    if (count > to - from) std::reverse(after.begin(), after.end());
    // Subtracting first cannot wrap below zero: `index` is at least `to`, so the difference is at
    // least `from`.
    for (auto [ref, index] : after) moves.rekey(ref, index - (to - from) + count);
}

}  // namespace tormo::python::py
