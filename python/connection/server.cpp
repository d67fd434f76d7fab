// Machine methods: the annotations of sequences, the analysis logs and framebuffer, the
// server's summary and service time-out, and the point of a time-stamp counter.
#include <string>

#include <boost/python/args.hpp>
#include <boost/python/class.hpp>
#include <boost/python/init.hpp>
#include <boost/python/operators.hpp>

#include "capnp/client/src/services.h"
#include "extracted/server.h"
#include "python/connection/registration.h"
#include "python/py/enumeration.h"
#include "python/py/field.h"
#include "python/text_forms.h"

namespace tormo::python {

namespace bp = boost::python;
namespace services = network::services;

namespace {

// Registers the types through which server_get_info's answer reaches Python: the two enumerations
// and the summary that has fields of those types. Boost.Python looks a type's converter up when a
// value is converted, not when a method is defined, so this may run after the methods that return
// the type, but must have run before the first such call.
void register_server_summary() {
    using summary = extracted::server_summary;
    // Python names are bound to the enumerators themselves, not to numbers, so renumbering the C++
    // enumeration needs no change here, while a new enumerator needs its own value() call to get a
    // name.
    py::enumeration<summary::ServerMode>("ServerMode", "The mode of the server")
        .value("Vmi", summary::ServerMode::Vmi)
        .value("Trace", summary::ServerMode::Trace);
    py::enumeration<summary::ServerArch>("ServerArch", "The architecture of the server")
        .value("Amd64", summary::ServerArch::Amd64)
        .value("AArch32", summary::ServerArch::AArch32)
        .value("AArch64", summary::ServerArch::AArch64);
    // The empty init lets a script build a summary of its own, whose fields it can then only read.
    // The text form comes from the type's stream output operator, which must be visible here;
    // self_ns is spelled out because bp::str is Boost.Python's string class, not the operator
    // wanted.
    bp::class_<summary>("ServerSummary", bp::init<>())
        .def(py::read_only_field("project", &summary::project))
        .def(py::read_only_field("trace_path", &summary::trace_path))
        .def(py::read_only_field("version", &summary::version))
        .def(py::read_only_field("server_mode", &summary::server_mode))
        .def(py::read_only_field("server_arch", &summary::server_arch))
        .def(bp::self_ns::str(bp::self));
}

// Only the host follows its constant; the port is part of the literal and has to be changed by
// hand. The first piece is made a std::string because two character pointers cannot be added, and
// the literals after the host are joined by the compiler before the + applies. Being a
// namespace-scope constant, the text outlives register_machines, so the pointer from c_str() stays
// valid after registration.
const std::string framebuffer_doc =
    std::string(
        "Retrieve the framebuffer information.\n"
        "\n"
        "With this information, you can retrieve a view of the framebuffer if it's valid.\n"
        "\n"
        "### Get the framebuffer contents ###\n"
        "\n"
        "# This example saves the contents of the framebuffer to a raw image.\n"
        "\n"
        "r = tormo_api.tormo_connection('") +
    TormoConnection::default_host +
    "', 13370)\n"
    "fbi = r.analysis_get_framebuffer_information()\n"
    "if not fbi.address.paged:\n"
    "    print 'Framebuffer not available.'\n"
    "else:\n"
    "    exec_point = tormo_api.execution_point('Execution run', 0, 0)\n"
    "    with open('file.raw', 'wb') as f:\n"
    "        f.write(r.memory_get_physical_buffer(exec_point, fbi.address, fbi.total_size))\n"
    "\n"
    "~~~";

}  // namespace

// The template argument chooses the service and the string beside it is the Python name, so the
// two have to be kept in step by hand. The texts leave out whether a service may run during the
// execution and what a lost connection raises: generate_executable_description derives those lines
// from the service type.
void register_machines(ConnectionClass& cls) {
    bind_executable_service<services::sequence_set_static_annotations>(
        cls, "sequence_set_static_annotations",
        "Modify the annotations for a static sequence.\n"
        "\n"
        "@param sequence The sequence to update (annotations are inside this object)\n",
        bp::arg("sequence"));
    // A compare-and-set, for scripts that edit the same sequence. If two of them read "x" and the
    // first writes "y" with "x" as the old value, it gets True; the second, writing "z" with "x"
    // as the old value, gets False and has to read again before it retries. Keywords attach by
    // position, so swapping the two names here would swap what a caller passes as new and old.
    bind_executable_service<services::sequence_test_and_set_static_annotations>(
        cls, "sequence_test_and_set_static_annotations",
        "Modify atomically the annotations for a static sequence.\n"
        "The modification takes place only if the client knows the current value of the annotations.This prevents "
        "accidental losses of data.\n"
        "\n"
        "@param new_sequence The sequence to update (annotations are inside this object)\n"
        "@param old_sequence What the client thinks are the current annotations.\n"
        "\n"
        "@return True if the update took place, False if it didn't.",
        (bp::arg("new_sequence"), bp::arg("old_sequence")));
    // The parentheses around the keywords matter: inside them the comma is Boost.Python's
    // operator, which joins both names into one keyword list, while without them they would be two
    // separate arguments.
    bind_executable_service<services::sequence_set_dynamic_annotations>(
        cls, "sequence_set_dynamic_annotations",
        "Modify the annotations for a dynamic sequence (sequence_in_run).\n"
        "\n"
        "@param run_name Run to update\n"
        "@param sequence The sequence in run to update (annotations are inside this object)\n",
        (bp::arg("run_name"), bp::arg("sequence")));
    bind_executable_service<services::sequence_get_all_static_annotations>(
        cls, "sequence_get_all_static_annotations", "Find all the static sequences containing an annotation.");
    bind_executable_service<services::analysis_get_logs>(cls, "analysis_get_logs",
                                                         "Get the logs raised during an analysis.");
    bind_executable_service<services::analysis_get_framebuffer_information>(cls, "analysis_get_framebuffer_information",
                                                                            framebuffer_doc.c_str());
    // Since the old value comes back, a script can lift the time-out with -1 for one long request
    // and then hand the returned value back to restore it. Zero is taken by the meaning "leave
    // unchanged", so it cannot be set as a time-out.
    bind_executable_service<services::server_set_service_timeout>(
        cls, "server_set_service_timeout",
        "Defines the timeout for all services.\n"
        "\n"
        "@param timeout timeout. Not changed if 0. If the timeout is negative, there is no timeout.\n"
        "@returns the old timeout. \n"
        "\n"
        "Note: If you only want to get the timeout without setting it, you can use set_service_timeout(0)\n",
        bp::arg("timeout"));
    bind_executable_service<services::server_get_info>(cls, "server_get_info",
                                                       "Retrieve information on current server instance.\n"
                                                       "\n"
                                                       "@returns ServerSummary: the summary of the server\n"
                                                       "\n");
    // No cls is passed: bp::class_ places ServerSummary in the Boost.Python scope that is current
    // at this call, so the caller's scope decides where scripts find it.
    register_server_summary();
    // The match need not be exact: with points at counters 100, 250 and 400, asking for 101 gives
    // the one at 250, and asking for 250 gives that same point.
    bind_executable_service<services::run_get_execution_point_by_tsc>(
        cls, "run_get_execution_point_by_tsc",
        "Return the first execution point with tsc greater than or equal to the given tsc.\n"
        "\n"
        "@param tsc Timestamp counter to search\n",
        bp::arg("tsc"));
    // Then the sessions, the bookmarks and the transition data.
}

}  // namespace tormo::python
