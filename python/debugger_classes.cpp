#include "python/debugger_classes.h"

#include <vector>

#include <boost/python/class.hpp>
#include <boost/python/enum.hpp>
#include <boost/python/init.hpp>
#include <boost/python/operators.hpp>

#include "python/connection/tormo_connection.h"
#include "python/py/wrappers.h"

namespace tormo::python {

namespace bp = boost::python;

void register_debugger() {
    using Breakpoint = TormoConnection::Breakpoint;
    bp::class_<Breakpoint>("Breakpoint", "A Breakpoint.", bp::init<>())
        .def(py::field("id", &Breakpoint::id, "ID of the breakpoint -> integer"))
        .def(py::field("addr", &Breakpoint::addr, "Address of the breakpoint -> integer"))
        .def(bp::self == bp::self);

    py::register_vector<std::vector<Breakpoint>>("vector_of_TormoConnection::Breakpoint");
}

void register_vmi() {
    using VmiStatus = TormoConnection::VmiStatus;
    bp::enum_<VmiStatus>("VmiStatus", "Running state of live debugge VM")
        .value("Running", VmiStatus::Running)
        .value("Break", VmiStatus::Break)
        .value("Pause", VmiStatus::Pause)
        .value("Unknown", VmiStatus::Unknown);
}

}  // namespace tormo::python
