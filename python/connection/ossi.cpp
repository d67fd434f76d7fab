// Operating-system information methods: the process, the mappings and the symbols at a
// context of the trace.
#include <boost/python/args.hpp>

#include "capnp/client/src/services.h"
#include "python/connection/registration.h"

namespace tormo::python {

namespace bp = boost::python;
namespace services = network::services;

// In their order on the class; the methods of the OS-information feature come between the
// classic services, where the comments say.
void register_ossi_services(ConnectionClass& cls) {
    // Runs first so that the current thread and its owner process lead the group; both are
    // answered through the trace, by members of TormoConnection.
    register_ossi_thread_methods(cls);
    // No member function is passed here, unlike for ossi_query_binary_info: the service in the
    // template argument is what answers. The keyword lets a script write ctx_id by name.
    bind_executable_service<services::ossi_query_current_process>(
        cls, "ossi_query_current_process",
        "Resolve the current process at a point in time.\n"
        "\n"
        "@param ctx_id Context ID where to resolve the current process.\n",
        bp::arg("ctx_id"));
    bind_executable_service<services::ossi_query_current_process_mapping>(
        cls, "ossi_query_current_process_mapping",
        "Resolve the current process mapping at a point in time.\n"
        "\n"
        "@param ctx_id Context ID where to resolve the current process mapping.\n",
        bp::arg("ctx_id"));
    bind_executable_service<services::ossi_query_kernel_mapping>(
        cls, "ossi_query_kernel_mapping",
        "Resolve the kernel mapping at a point in time.\n"
        "\n"
        "@param ctx_id Context ID where to resolve the kernel mapping.\n",
        bp::arg("ctx_id"));
    // Binds the binary, OS, symbol and type methods, so moving this call moves that whole block on
    // the class.
    register_ossi_feature_methods(cls);
    // Takes no address because the PC register at ctx_id supplies it; the service after it is the
    // one for an address of the caller's choice.
    bind_executable_service<services::ossi_query_current_symbol_context>(
        cls, "ossi_query_current_symbol_context",
        "Resolve the current symbol context. \n"
        "\n"
        "The value stored in the PC register is used as the address.\n"
        "\n"
        "**warning:** Due to missing information server side, the returned `SymbolContext` object have the field "
        "`binary.memory_areas` uninitialized.\n"
        "@param ctx_id The context ID where to resolve the symbol context.\n",
        bp::arg("ctx_id"));
    // The inner parentheses matter: inside them the comma joins both keywords into one list, in
    // parameter order, while without them it would separate two arguments of the call.
    bind_executable_service<services::ossi_query_symbol_context>(
        cls, "ossi_query_symbol_context",
        "Resolve the symbol context.\n"
        "\n"
        "**warning:** Due to missing information server side, the returned `SymbolContext` object have the field "
        "`binary.memory_areas` uninitialized.\n"
        "@param ctx_id The context ID where to resolve the symbol context.\n"
        "@param address The address to resolve.\n",
        (bp::arg("ctx_id"), bp::arg("address")));
    // Closes the group with the process list, which needs no context.
    register_ossi_executed_processes(cls);
}

}  // namespace tormo::python
