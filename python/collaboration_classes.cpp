/*
 * Registers the Python side of sessions and bookmarks in two calls, containers first and element
 * classes second. Boost.Python looks up a class when a value is converted, so the lists can
 * precede their elements.
 */
#include "python/collaboration_classes.h"

#include <vector>

#include <boost/python/class.hpp>
#include <boost/python/init.hpp>

#include "capnp/client/src/bookmarks.h"
#include "capnp/client/src/sessions.h"
#include "python/py/wrappers.h"

namespace tormo::python {

namespace bp = boost::python;

using network::Bookmark;
using network::Session;

void register_collaboration_wrappers() {
    py::register_vector<std::vector<Session>>("vector_of_network::Session");
    py::register_vector<std::vector<Bookmark>>("vector_of_network::Bookmark");
    py::register_optional<Bookmark>("OptionalBookmark");
}

// Scripts can construct both types empty and fill in the writable fields; a Bookmark made that way
// keeps its default id.
void register_collaboration_classes() {
    bp::class_<Session>("Session", "A session on the server", bp::init<>())
        .def(py::field("name", &Session::name))
        .def(py::field("subscriber_count", &Session::subscriber_count));

    // The server gives the id; a script never chooses one.
    bp::class_<Bookmark>("Bookmark", "A bookmark on the server", bp::init<>())
        .def(py::field("transition_id", &Bookmark::transition_id))
        .def(py::read_only_field("id", &Bookmark::id))
        .def(py::field("description", &Bookmark::description));
}

}  // namespace tormo::python
