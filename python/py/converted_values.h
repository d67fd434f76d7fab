#pragma once
// Python objects converted to a container's element, key or value type, for the container
// methods that every class of a kind shares (list.cpp, map.cpp, optional.cpp): they convert
// every argument before they find the container, without knowing the type. The type's own
// table makes the batch and reads it back as the std::vector it is.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <Python.h>

#include "python/py/part_ref.h"

namespace tormo::python::py {

class converted_values {
public:
    virtual ~converted_values() = default;

    // Converts `object` and adds it; false, adding nothing, when it does not convert.
    virtual bool add(PyObject* object) = 0;
};

template <class T>
class converted_values_of final : public converted_values {
public:
    bool add(PyObject* object) override {
        std::optional<T> value = converted<T>(object);
        if (!value) return false;
        values.push_back(std::move(*value));
        return true;
    }

    std::vector<T> values;
};

// An empty batch of T, as a table's function.
template <class T>
std::unique_ptr<converted_values> new_values() {
    return std::make_unique<converted_values_of<T>>();
}

// The values of a batch that the table of type T made.
template <class T>
std::vector<T>& values_in(converted_values& batch) {
    return static_cast<converted_values_of<T>&>(batch).values;
}

template <class T>
const std::vector<T>& values_in(const converted_values& batch) {
    return static_cast<const converted_values_of<T>&>(batch).values;
}

}  // namespace tormo::python::py
