#pragma once
// The bodies of the two debuggers, for the accessors that make them, and the breakpoint
// requests they share: both interfaces inherit them from DebuggerBase.

#include <cstdint>

#include "debugger.capnp.h"

#include "capnp/client/src/feature.h"
#include "capnp/client/src/trace_debugger.h"
#include "capnp/client/src/vmi_debugger.h"
#include "capnp/client/src/wait.h"

namespace tormo::network::debugger::impl {

class TraceDebugger final : public FeatureBody<gen::TraceDebugger> {
public:
    using FeatureBody::FeatureBody;
};

class VmiDebugger final : public FeatureBody<gen::VmiDebugger> {
public:
    using FeatureBody::FeatureBody;
};

// The breakpoint requests of either body, carrying DebuggerBase's interface id.
template <class Body>
capnp::Response<gen::DebuggerBase::AddBreakpointResults> add_breakpoint(Body& body, std::uint64_t address) {
    auto request = body.client().addBreakpointRequest();
    request.setPc(address);
    return interruptible_wait(request.send(), body.wait_scope());
}

template <class Body>
capnp::Response<gen::DebuggerBase::DelBreakpointResults> remove_breakpoint(Body& body, std::uint64_t breakpoint_id) {
    auto request = body.client().delBreakpointRequest();
    request.setBreakpointId(breakpoint_id);
    return interruptible_wait(request.send(), body.wait_scope());
}

template <class Body>
capnp::Response<gen::DebuggerBase::BreakpointsResults> breakpoints(Body& body) {
    return interruptible_wait(body.client().breakpointsRequest().send(), body.wait_scope());
}

}  // namespace tormo::network::debugger::impl
