#pragma once
// The debugger of a recorded trace: steps out and over, forwards and backwards, and the
// breakpoints. The breakpoint answers are handed back whole for the caller to read.

#include <cstdint>
#include <memory>
#include <optional>

#include <capnp/capability.h>

#include "debugger.capnp.h"

namespace tormo::network::debugger {

namespace impl {
class TraceDebugger;
}

// Every operation waits for its answer directly: an RPC failure reaches the caller as the
// RPC library's exception.
class TraceDebugger {
public:
    explicit TraceDebugger(std::unique_ptr<impl::TraceDebugger> body);
    TraceDebugger(TraceDebugger&& other) noexcept;
    TraceDebugger& operator=(TraceDebugger&& other) noexcept;
    ~TraceDebugger();

    // The transition a step from `transition` reaches; empty when it leads out of the trace
    // (or the server answers a kind of result this client does not know).
    std::optional<std::uint64_t> step_out(std::uint64_t transition);
    std::optional<std::uint64_t> step_over(std::uint64_t transition);
    std::optional<std::uint64_t> reverse_step_out(std::uint64_t transition);
    std::optional<std::uint64_t> reverse_step_over(std::uint64_t transition);

    // `breakpoint` holds the new breakpoint's id.
    capnp::Response<gen::DebuggerBase::AddBreakpointResults> add_breakpoint(std::uint64_t address) const;
    // `deleted` says whether a breakpoint was removed.
    capnp::Response<gen::DebuggerBase::DelBreakpointResults> remove_breakpoint(std::uint64_t breakpoint_id) const;
    capnp::Response<gen::DebuggerBase::BreakpointsResults> breakpoints() const;

private:
    std::unique_ptr<impl::TraceDebugger> impl_;
};

}  // namespace tormo::network::debugger
