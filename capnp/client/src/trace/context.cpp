/*
 * Carries out memory reads and writes on one context of the trace and opens its OS view. Each
 * method fills a request from the body's client, sends it and blocks in interruptible_wait until
 * the answer arrives. The memory methods return the whole response, so readers taken from it are
 * valid only while the caller keeps it. Virtual addresses pass through util::pack_virtual_address,
 * physical ones travel as a bare number.
 */
#include "capnp/client/src/trace/context.h"

#include <utility>

#include "capnp/client/src/ossi_impl.h"
#include "capnp/client/src/trace/context_impl.h"
#include "capnp/client/src/util.h"
#include "capnp/client/src/wait.h"

namespace tormo::network::trace {

namespace {

// A view, not a copy: the vector has to live until setBuffer has copied the bytes into the request
// message.
kj::ArrayPtr<const kj::byte> bytes_of(const std::vector<unsigned char>& buffer) {
    return kj::arrayPtr(buffer.data(), buffer.size());
}

}  // namespace

Context::Context(std::unique_ptr<impl::Context> body) : impl_(std::move(body)) {}
Context::Context(Context&& other) noexcept = default;
Context& Context::operator=(Context&& other) noexcept = default;
Context::~Context() = default;

capnp::Response<gen::trace::Context::ReadVirtualResults> Context::read_virtual(const extracted::VirtualAddress& address,
                                                                               std::uint64_t size) const {
    auto& body = body_of(impl_);
    auto request = body.client().readVirtualRequest();
    util::pack_virtual_address(address, request.initAddress());
    request.setSize(size);
    return interruptible_wait(request.send(), body.wait_scope());
}

capnp::Response<gen::trace::Context::WritePhysicalResults> Context::write_physical(
    std::uint64_t address, const std::vector<unsigned char>& buffer) const {
    auto& body = body_of(impl_);
    auto request = body.client().writePhysicalRequest();
    request.setAddress(address);
    request.setBuffer(bytes_of(buffer));
    return interruptible_wait(request.send(), body.wait_scope());
}

capnp::Response<gen::trace::Context::WriteVirtualResults> Context::write_virtual(
    const extracted::VirtualAddress& address, const std::vector<unsigned char>& buffer) const {
    auto& body = body_of(impl_);
    auto request = body.client().writeVirtualRequest();
    // Throws for a segment register without a wire form, and since this comes before send(), no
    // write is requested then.
    util::pack_virtual_address(address, request.initAddress());
    request.setBuffer(bytes_of(buffer));
    return interruptible_wait(request.send(), body.wait_scope());
}

// Only the capability is taken out of the answer; it becomes the body of a new OssiContext, and
// the response itself is dropped on return.
ossi::OssiContext Context::ossi() const {
    auto& body = body_of(impl_);
    auto answer = interruptible_wait(body.client().ossiRequest().send(), body.wait_scope());
    return ossi::OssiContext(body.derive<ossi::impl::OssiContext>(answer.getOssi()));
}

}  // namespace tormo::network::trace
