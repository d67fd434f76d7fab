#pragma once
// The iterator that list and map classes hand out from `__iter__`: one Python class for all
// of them, whose `__next__` asks where the iteration stands for the next item until there
// is none.

#include <memory>
#include <optional>
#include <utility>

#include <boost/python/object.hpp>

namespace tormo::python::py {

// Where an iteration of one container stands (list.cpp, map.cpp).
class iteration {
public:
    virtual ~iteration() = default;

    // The next item, or nothing at the end.
    virtual std::optional<boost::python::object> next() = 0;
};

class next_iterator {
public:
    static boost::python::object make(std::shared_ptr<iteration> state);

    // Once per process, by whichever module of the project registers a list or map class
    // first, while it is being built; the class stays out of the module's namespace, like the
    // binding library's own iterator classes.
    static void register_class();

private:
    explicit next_iterator(std::shared_ptr<iteration> state) : state_(std::move(state)) {}

    static boost::python::object next(next_iterator& self);

    // Shared, so that the binding library may copy the iterator into its Python object.
    std::shared_ptr<iteration> state_;
};

}  // namespace tormo::python::py
