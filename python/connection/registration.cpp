// The class `tormo_connection`: its constructors and `disconnect` here, its methods in
// one file per group, bound in the order of register_modules.
#include "python/connection/registration.h"

#include <cstdint>
#include <string>
#include <vector>

#include <boost/python/args.hpp>
#include <boost/python/init.hpp>

#include "extracted/address.h"
#include "python/collaboration_classes.h"
#include "python/connection/tormo_connection.h"
#include "python/exceptions.h"
#include "python/py/enumeration.h"
#include "python/py/pickling.h"
#include "python/py/wrappers.h"

namespace tormo::python {

namespace bp = boost::python;

// The groups in the order they are bound: run, memory, replay, OS information, stack,
// taint, strings, machine (server, sessions, bookmarks, annotations), search in memory,
// memory history, trace debugger, live debugger, breakpoints, filter, prototype parsing.
void register_modules(ConnectionClass& cls) {
    register_run_services(cls);
    register_memory_services(cls);
    register_replay_services(cls);
    register_ossi_services(cls);
    // The stack group: its frame and event methods, then the stack switches.
    register_stack_services(cls);
    register_stack_switch_services(cls);
    register_taint_api(cls);
    register_algos(cls);
    register_machines(cls);
    register_sessions(cls);
    register_bookmarks(cls);
    register_transition_data(cls);
    register_search_in_memory(cls);
    register_memory_history(cls);
    register_trace_debugger(cls);
    register_vmi_debugger(cls);
    register_breakpoints(cls);
    register_filter(cls);
    register_prototypes_parsing(cls);
}

void registerPythonClasses() {
    py::register_vector<std::vector<std::string>>("vector_of_std_string");
    py::register_vector<std::vector<std::uint32_t>>("vector_of_std_uint32_t");
    register_collaboration_wrappers();
    py::register_optional<extracted::VirtualAddress>("OptionalVirtualAddress");
    register_collaboration_classes();

    using Status = TormoConnection::BookmarkEditResultStatus;
    py::enumeration<Status>("BookmarkEditResultStatus", "Status of an edit/delete operation")
        .value("CouldEdit", Status::CouldEdit)
        .value("DoesNotExist", Status::DoesNotExist)
        .value("AlreadyLocked", Status::AlreadyLocked)
        .value("OutOfDate", Status::OutOfDate);

    ConnectionClass cls("tormo_connection", "Handles the connection to a Tormo server.", bp::init<>());
    cls.def(py::init<std::string, unsigned short>(
        (bp::arg("host") = TormoConnection::default_host, bp::arg("port") = TormoConnection::default_port),
        "Create a Tormo connection with the specified host and port.\n\n"
        "@param host Host to connect\n"
        "@param port Port to connect\n"));
    cls.def(py::init<std::string, unsigned short, bool>(
        (bp::arg("host") = TormoConnection::default_host, bp::arg("port") = TormoConnection::default_port,
         bp::arg("release_gil") = false),
        "Create a Tormo connection with the specified host and port.\n\n"
        "@param host Host to connect\n"
        "@param port Port to connect\n"
        "@param release_gil Whether a call gives up the interpreter lock while it waits for the server, so that "
        "the script's other threads run meanwhile (by default it keeps it)\n"));
    defun(cls, "disconnect", "Immediately close the connection.", &TormoConnection::disconnect);
    register_context_manager(cls);
    cls.def(py::refuses_pickling(
        "A tormo_connection cannot be pickled or copied: it is a live link to the server that belongs to this "
        "process. Make a new tormo_connection(host, port) in each process instead (in a worker, when it starts)."));

    registerExceptions();
    register_modules(cls);
}

}  // namespace tormo::python
