// Replay methods: the machine state at a context of the trace (physical memory map,
// registers, memory reads and writes).
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <boost/python/args.hpp>

#include "capnp/client/src/services.h"
#include "capnp/client/src/trace/context.h"
#include "python/connection/registration.h"

namespace tormo::python {

namespace bp = boost::python;
namespace services = network::services;

// The result can be shorter than size, as only the first mapped bytes are read. With size 4096 and
// 100 bytes mapped from addr, the vector holds 100 bytes, so callers must go by its length.
std::vector<unsigned char> TormoConnection::read_partial_virtual_buffer(std::uint64_t ctx_id,
                                                                        const extracted::VirtualAddress& addr,
                                                                        std::uint64_t size) {
    const auto answer = members_->trace.value().context(ctx_id).read_virtual(addr, size);
    // An answer without data becomes an empty vector, not an error, so a script sees an unreadable
    // start as zero bytes read.
    if (!answer.hasData()) return {};
    const auto data = answer.getData();
    // The bytes are copied because data is only a view into the answer, which is destroyed on
    // return.
    return std::vector<unsigned char>(data.begin(), data.end());
}

bool TormoConnection::write_physical_buffer(std::uint64_t ctx_id, const extracted::PhysicalAddress& addr,
                                            const std::vector<unsigned char>& buffer) {
    // The trace is taken before the address is checked, so on a connection without one the error
    // is std::bad_optional_access even for an invalid address.
    const auto& trace = members_->trace.value();
    // An address that did not translate holds no meaningful offset: writing there would
    // change memory that the caller never designated.
    if (!addr.valid) throw std::runtime_error("Cannot write at an invalid physical address");
    // Only the offset is sent, which is why the check above must come first. The length of the
    // write is that of the buffer. A write that the server reports as failed returns false and
    // does not throw.
    return trace.context(ctx_id).write_physical(addr.offset, buffer).getSuccess();
}

// The address goes as given, segment included: the write lands where a read of the same
// address would look.
bool TormoConnection::write_virtual_buffer(std::uint64_t ctx_id, const extracted::VirtualAddress& addr,
                                           const std::vector<unsigned char>& buffer) {
    // As for the physical write, the buffer sets the length and the server's success flag is the
    // result, so scripts must look at the returned value.
    return members_->trace.value().context(ctx_id).write_virtual(addr, buffer).getSuccess();
}

// Services that answer as they are get bound directly; the partial read and both writes go through
// members of TormoConnection, which check or convert first.
void register_replay_services(ConnectionClass& cls) {
    bind_executable_service<services::replay_available_physical_memory>(cls, "replay_available_physical_memory",
                                                                        "Get the physical memory mapping.\n\n");
    bind_executable_service<services::replay_read_cpu_context>(cls, "replay_read_cpu_context",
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
    // Same parameters as replay_read_virtual_buffer, under another name because the result
    // differs: this one may return fewer bytes than asked.
    defun(cls, "replay_read_partial_virtual_buffer",
          "Read a virtual buffer in a context.\n\n"
          "If the whole buffer is not totally mapped, read only the first mapped bytes.\n\n"
          "@param ctx_id ID of the context where to read the virtual buffer.\n"
          "@param addr Virtual address of the buffer to read.\n"
          "@param size Size of the buffer to read.\n",
          &TormoConnection::read_partial_virtual_buffer, (bp::arg("ctx_id"), bp::arg("addr"), bp::arg("size")));
    bind_executable_service<services::replay_read_physical_buffer>(
        cls, "replay_read_physical_buffer",
        "Read a physical buffer in a context.\n\n"
        "@param ctx_id ID of the context where to read the physical buffer.\n"
        "@param addr Physical address of the buffer to read.\n"
        "@param size Size of the buffer to read.\n",
        (bp::arg("ctx_id"), bp::arg("addr"), bp::arg("size")));
    // The keywords follow the member's parameters: context, address, then bytes. There is no size
    // to pass.
    defun(cls, "replay_write_physical_buffer", "Write a buffer in a physical location.\n",
          &TormoConnection::write_physical_buffer, (bp::arg("ctx_id"), bp::arg("addr"), bp::arg("buffer")));
    defun(cls, "replay_write_virtual_buffer", "Write a buffer in a virtual location.\n",
          &TormoConnection::write_virtual_buffer, (bp::arg("ctx_id"), bp::arg("addr"), bp::arg("buffer")));
}

}  // namespace tormo::python
