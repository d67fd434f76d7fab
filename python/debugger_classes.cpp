/*
 * Exposes breakpoints, their list and the running state of a live machine to Python, with
 * breakpoints compared and hashed by value through the hash_value defined here.
 */
#include "python/debugger_classes.h"

#include <cstddef>
#include <tuple>
#include <vector>

#include <boost/container_hash/hash.hpp>
#include <boost/python/class.hpp>
#include <boost/python/init.hpp>
#include <boost/python/operators.hpp>

#include "python/connection/tormo_connection.h"
#include "python/py/enumeration.h"
#include "python/py/operators.h"
#include "python/py/wrappers.h"

// The hash of py::equality, over what operator== compares; in the type's namespace, where
// lookup finds it.
namespace tormo::network::debugger {

std::size_t hash_value(const Breakpoint& breakpoint) {
    // std::tie passes both fields by reference and in order, so id 1 at addr 2 and id 2 at addr 1
    // are different input. A field that operator== ignores must stay out, or equal breakpoints
    // could get different hashes and miss each other in a dict.
    return boost::hash_value(std::tie(breakpoint.id, breakpoint.addr));
}

}  // namespace tormo::network::debugger

namespace tormo::python {

namespace bp = boost::python;

void register_debugger() {
    using Breakpoint = TormoConnection::Breakpoint;
    bp::class_<Breakpoint>("Breakpoint", "A Breakpoint.", bp::init<>())
        .def(py::field("id", &Breakpoint::id, "ID of the breakpoint -> integer"))
        .def(py::field("addr", &Breakpoint::addr, "Address of the breakpoint -> integer"))
        .def(py::equality());

    py::register_vector<std::vector<Breakpoint>>("vector_of_TormoConnection::Breakpoint");
}

void register_vmi() {
    using VmiStatus = TormoConnection::VmiStatus;
    // An enumerator added to the C++ type needs its own value() line here to get a name in Python.
    py::enumeration<VmiStatus>("VmiStatus", "Running state of live debugge VM")
        .value("Running", VmiStatus::Running)
        .value("Break", VmiStatus::Break)
        .value("Pause", VmiStatus::Pause)
        .value("Unknown", VmiStatus::Unknown);
}

}  // namespace tormo::python
