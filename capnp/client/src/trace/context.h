#pragma once
// One context of the trace (the machine state between two transitions): memory reads and
// writes. The answers are handed back whole, the caller reads `data` or `success` from them.

#include <cstdint>
#include <memory>
#include <vector>

#include <capnp/capability.h>

#include "trace/types.capnp.h"

#include "capnp/client/src/ossi.h"
#include "extracted/address.h"

namespace tormo::network::trace {

namespace impl {
class Context;
}

// Every operation waits for its answer directly: an RPC failure reaches the caller as the
// RPC library's exception.
class Context {
public:
    explicit Context(std::unique_ptr<impl::Context> body);
    Context(Context&& other) noexcept;
    Context& operator=(Context&& other) noexcept;
    ~Context();

    // `data` holds the bytes read: only the first mapped ones when the range is not wholly
    // mapped. An address whose segment register has no wire form throws "Unexpected segment
    // register" before anything is sent.
    capnp::Response<gen::trace::Context::ReadVirtualResults> read_virtual(const extracted::VirtualAddress& address,
                                                                          std::uint64_t size) const;
    // `success` says whether the write was done.
    capnp::Response<gen::trace::Context::WritePhysicalResults> write_physical(
        std::uint64_t address, const std::vector<unsigned char>& buffer) const;
    capnp::Response<gen::trace::Context::WriteVirtualResults> write_virtual(
        const extracted::VirtualAddress& address, const std::vector<unsigned char>& buffer) const;
    // The OS view of this context. Its capability is not tested: a null one fails at its
    // first request.
    ossi::OssiContext ossi() const;

private:
    std::unique_ptr<impl::Context> impl_;
};

}  // namespace tormo::network::trace
