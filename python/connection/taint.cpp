// Taint methods: start, cancel and follow the server's one taint analysis, and read its
// states, changes and warnings. Each is a classic service sent as it stands.
#include <boost/python/args.hpp>

#include "capnp/client/src/services.h"
#include "python/connection/registration.h"

namespace tormo::python {

namespace bp = boost::python;
namespace services = network::services;

// The connection keeps nothing about the analysis: no handle table holds it, and disconnect() has
// no step for it. This is why no method here takes or returns a handle for the script to look
// after.
void register_taint_api(ConnectionClass& cls) {
    // The whole set-up travels in one object, so a new option belongs in that object and not in
    // this keyword list.
    bind_executable_service<services::taint_start_taint>(cls, "taint_start_taint",
                                                         "Start tainting the requested data.\n\n"
                                                         "@param taint_builder The taint initialization\n",
                                                         bp::arg("taint_builder"));
    // Needs no keywords, as there is no handle to name what should be cancelled.
    bind_executable_service<services::taint_cancel_taint>(cls, "taint_cancel_taint", "Cancel current taint.\n\n");
    // This query and the two after it share the keyword taint_query; the service named in each
    // binding decides what is asked.
    bind_executable_service<services::taint_query_taint_states>(cls, "taint_query_taint_states",
                                                                "Request a list of taint states\n\n"
                                                                "@param taint_query The taint query constraints \n",
                                                                bp::arg("taint_query"));
    // Unlike the string searches, the taint lists have no stream method beside them.
    bind_executable_service<services::taint_query_taint_changes>(cls, "taint_query_taint_changes",
                                                                 "Request a list of taint changes\n\n"
                                                                 "@param taint_query The taint query constraints \n",
                                                                 bp::arg("taint_query"));
    bind_executable_service<services::taint_query_taint_warnings>(cls, "taint_query_taint_warnings",
                                                                  "Request a list of taint warnings\n\n"
                                                                  "@param taint_query The taint query constraints \n",
                                                                  bp::arg("taint_query"));
    // Takes no argument, so a script can poll it without keeping anything from the start call.
    bind_executable_service<services::taint_query_taint_progress>(cls, "taint_query_taint_progress",
                                                                  "Request the taint progress\n\n");
}

}  // namespace tormo::python
