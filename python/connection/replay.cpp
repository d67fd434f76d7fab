// Replay methods: the machine state at a context of the trace (physical memory map,
// registers, memory reads and writes).
#include <boost/python/args.hpp>

#include "capnp/client/src/services.h"
#include "python/connection/registration.h"

namespace tormo::python {

namespace bp = boost::python;
namespace services = network::services;

void register_replay_services(ConnectionClass& cls) {
    bind_executable_service<services::replay_available_physical_memory>(cls, "replay_available_physical_memory",
                                                                         "Get the physical memory mapping.\n\n");
    bind_executable_service<services::replay_read_cpu_context>(
        cls, "replay_read_cpu_context",
        "Read a cpu context.\n\n"
        "@param ctx_id ID of the context to read.\n",
        bp::arg("ctx_id"));
    bind_executable_service<services::replay_read_virtual_buffer>(
        cls, "replay_read_virtual_buffer",
        "Read a virtual buffer in a context.\n\n"
        "@param ctx_id ID of the context where to read the virtual buffer.\n"
        "@param addr Virtual address of the buffer to read.\n"
        "@param size Size of the buffer to read.\n",
        (bp::arg("ctx_id"), bp::arg("addr"), bp::arg("size")));
    bind_executable_service<services::replay_read_physical_buffer>(
        cls, "replay_read_physical_buffer",
        "Read a physical buffer in a context.\n\n"
        "@param ctx_id ID of the context where to read the physical buffer.\n"
        "@param addr Physical address of the buffer to read.\n"
        "@param size Size of the buffer to read.\n",
        (bp::arg("ctx_id"), bp::arg("addr"), bp::arg("size")));
}

}  // namespace tormo::python
