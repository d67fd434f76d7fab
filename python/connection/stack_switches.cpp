// Stack switches: the previous or next change of stack from a context of the trace.
#include <boost/python/args.hpp>

#include "capnp/client/src/services.h"
#include "python/connection/registration.h"

namespace tormo::python {

namespace bp = boost::python;
namespace services = network::services;

// The two bindings mirror each other, and nothing here ties a service to its Python name: change
// the service, the name string and the docstring together.
void register_stack_switch_services(ConnectionClass& cls) {
    // Scripts can pass ctx_id by keyword, so its spelling is part of the Python interface.
    bind_executable_service<services::stack_query_previous_stack_switch>(
        cls, "stack_query_previous_stack_switch",
        "Get the previous stack switch from a point in time.\n"
        "\n"
        "@param ctx_id Context ID from where to get the previous stack switch.\n",
        bp::arg("ctx_id"));
    // Takes the same keyword as its counterpart, so a script can swap direction by changing the
    // method name.
    bind_executable_service<services::stack_query_next_stack_switch>(
        cls, "stack_query_next_stack_switch",
        "Get the next stack switch from a point in time.\n"
        "\n"
        "@param ctx_id Context ID from where to get the next stack switch.\n",
        bp::arg("ctx_id"));
}

}  // namespace tormo::python
