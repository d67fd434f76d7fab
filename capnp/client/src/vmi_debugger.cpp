/*
 * Sends debugger operations through the client held by the private body and runs the event loop
 * until each answer arrives. Run control and status wait here directly, while the breakpoint calls
 * pass the body to the impl helpers. Adding or removing a breakpoint takes two round trips,
 * because the status must be answered before the change is sent.
 */
#include "capnp/client/src/vmi_debugger.h"

#include <stdexcept>
#include <utility>

#include "capnp/client/src/debugger_impl.h"
#include "capnp/client/src/wait.h"

namespace tormo::network::debugger {

namespace {

// A status answer too short to hold the field reads as running, and refuses the change too.
void refuse_while_running(const VmiDebugger& debugger, const char* refusal) {
    // Only RUNNING refuses: breaking, pausing and unknown let the change go ahead. A failed status
    // request throws from here, so the change is not sent then either.
    if (debugger.status().getStatus() == gen::VmiDebugger::Status::RUNNING) throw std::runtime_error(refusal);
}

}  // namespace

VmiDebugger::VmiDebugger(std::unique_ptr<impl::VmiDebugger> body) : impl_(std::move(body)) {}
VmiDebugger::VmiDebugger(VmiDebugger&& other) noexcept = default;
VmiDebugger& VmiDebugger::operator=(VmiDebugger&& other) noexcept = default;
// Defaulted here, not in the header, because unique_ptr needs the complete impl::VmiDebugger to
// delete it.
VmiDebugger::~VmiDebugger() = default;

void VmiDebugger::resume() const {
    auto& body = body_of(impl_);
    // The answer carries nothing to return, but the wait is still needed: dropping the promise
    // would cancel the request.
    interruptible_wait(body.client().resumeRequest().send(), body.wait_scope());
}

void VmiDebugger::stepi() const {
    auto& body = body_of(impl_);
    interruptible_wait(body.client().stepRequest().send(), body.wait_scope());
}

capnp::Response<gen::VmiDebugger::StatusResults> VmiDebugger::status() const {
    auto& body = body_of(impl_);
    return interruptible_wait(body.client().statusRequest().send(), body.wait_scope());
}

capnp::Response<gen::VmiDebugger::PauseResults> VmiDebugger::pause() const {
    auto& body = body_of(impl_);
    return interruptible_wait(body.client().pauseRequest().send(), body.wait_scope());
}

capnp::Response<gen::DebuggerBase::AddBreakpointResults> VmiDebugger::add_breakpoint(std::uint64_t address) const {
    refuse_while_running(*this, "Impossible to add breakpoint while VM is running");
    return impl::add_breakpoint(body_of(impl_), address);
}

capnp::Response<gen::DebuggerBase::DelBreakpointResults> VmiDebugger::remove_breakpoint(
    std::uint64_t breakpoint_id) const {
    refuse_while_running(*this, "Impossible to remove breakpoint while VM is running");
    return impl::remove_breakpoint(body_of(impl_), breakpoint_id);
}

capnp::Response<gen::DebuggerBase::BreakpointsResults> VmiDebugger::breakpoints() const {
    // No status test here: listing changes nothing, so it is allowed while the machine runs.
    return impl::breakpoints(body_of(impl_));
}

}  // namespace tormo::network::debugger
