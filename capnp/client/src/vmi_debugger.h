#pragma once
// The debugger of a live virtual machine: run control, status and breakpoints. Answers
// other than the status test are handed back whole for the caller to read.

#include <cstdint>
#include <memory>

#include <capnp/capability.h>

#include "debugger.capnp.h"

namespace tormo::network::debugger {

namespace impl {
class VmiDebugger;
}

// Every operation waits for its answer directly: an RPC failure reaches the caller as the
// RPC library's exception.
class VmiDebugger {
public:
    explicit VmiDebugger(std::unique_ptr<impl::VmiDebugger> body);
    VmiDebugger(VmiDebugger&& other) noexcept;
    VmiDebugger& operator=(VmiDebugger&& other) noexcept;
    ~VmiDebugger();

    // Both return once the server has answered.
    void resume() const;
    void stepi() const;
    // `status`: running, breaking, pausing or unknown.
    capnp::Response<gen::VmiDebugger::StatusResults> status() const;
    // `result`: the breakpoint the machine stopped at, if any.
    capnp::Response<gen::VmiDebugger::PauseResults> pause() const;

    // Both ask the status first and refuse a running machine ("Impossible to add breakpoint
    // while VM is running", "Impossible to remove breakpoint while VM is running"), without
    // sending the change. Nothing holds the machine still between the two requests.
    capnp::Response<gen::DebuggerBase::AddBreakpointResults> add_breakpoint(std::uint64_t address) const;
    capnp::Response<gen::DebuggerBase::DelBreakpointResults> remove_breakpoint(std::uint64_t breakpoint_id) const;
    capnp::Response<gen::DebuggerBase::BreakpointsResults> breakpoints() const;

private:
    std::unique_ptr<impl::VmiDebugger> impl_;
};

}  // namespace tormo::network::debugger
