/*
 * Steps through a recorded trace and manages its breakpoints over RPC. The four step methods
 * differ only in the request they create: step() fills in the starting transition, waits, and lets
 * reached() reduce the answer to a transition or nothing. The debugger keeps no current position
 * here, so a caller walks the trace by passing each result to the next call. Breakpoint calls go
 * to the impl functions with the same body.
 */
#include "capnp/client/src/trace_debugger.h"

#include <utility>

#include "capnp/client/src/answer_conversions.h"
#include "capnp/client/src/debugger_impl.h"
#include "capnp/client/src/wait.h"
#include "capnp/client/src/wire.h"

namespace tormo::network::debugger {

namespace {

using StepResult = gen::TraceDebugger::StepResult;

// `ok` gives the transition reached; `notInTrace`, or a kind of result this client does not
// know, gives none. An absent result reads as `ok` 0.
std::optional<std::uint64_t> reached(StepResult::Reader result) {
    // A union member may be read only while it is the one set, so the kind is tested before
    // getOk().
    if (result.which() != StepResult::OK) return std::nullopt;
    return result.getOk();
}

// A template because each step call has a request type of its own; it needs setTransition() and an
// answer whose result is a StepResult.
template <class Request>
std::optional<std::uint64_t> step(impl::TraceDebugger& body, Request request, std::uint64_t transition) {
    request.setTransition(transition);
    // The result points into the temporary response, which lives until the end of this statement;
    // reached() returns a plain number, so nothing refers to it afterwards.
    return reached(interruptible_wait(request.send(), body.wait_scope()).getResult());
}

}  // namespace

// Breakpoint is filled by position, so its first two members or parameters must stay id, then pc.
std::vector<Breakpoint> unpack_breakpoints(capnp::List<gen::DebuggerBase::Breakpoint>::Reader list) {
    return wire::convert_all<gen::DebuggerBase::Breakpoint>(
        list, [](auto breakpoint) { return Breakpoint{breakpoint.getId(), breakpoint.getPc()}; });
}

TraceDebugger::TraceDebugger(std::unique_ptr<impl::TraceDebugger> body) : impl_(std::move(body)) {}
TraceDebugger::TraceDebugger(TraceDebugger&& other) noexcept = default;
TraceDebugger& TraceDebugger::operator=(TraceDebugger&& other) noexcept = default;
TraceDebugger::~TraceDebugger() = default;

std::optional<std::uint64_t> TraceDebugger::step_out(std::uint64_t transition) {
    auto& body = body_of(impl_);
    return step(body, body.client().stepOutRequest(), transition);
}

std::optional<std::uint64_t> TraceDebugger::step_over(std::uint64_t transition) {
    auto& body = body_of(impl_);
    return step(body, body.client().stepOverRequest(), transition);
}

std::optional<std::uint64_t> TraceDebugger::reverse_step_out(std::uint64_t transition) {
    auto& body = body_of(impl_);
    return step(body, body.client().reverseStepOutRequest(), transition);
}

std::optional<std::uint64_t> TraceDebugger::reverse_step_over(std::uint64_t transition) {
    auto& body = body_of(impl_);
    return step(body, body.client().reverseStepOverRequest(), transition);
}

// The answer types of the breakpoint calls belong to DebuggerBase rather than to TraceDebugger,
// unlike the step results above.
capnp::Response<gen::DebuggerBase::AddBreakpointResults> TraceDebugger::add_breakpoint(std::uint64_t address) const {
    return impl::add_breakpoint(body_of(impl_), address);
}

capnp::Response<gen::DebuggerBase::DelBreakpointResults> TraceDebugger::remove_breakpoint(
    std::uint64_t breakpoint_id) const {
    return impl::remove_breakpoint(body_of(impl_), breakpoint_id);
}

capnp::Response<gen::DebuggerBase::BreakpointsResults> TraceDebugger::breakpoints() const {
    return impl::breakpoints(body_of(impl_));
}

}  // namespace tormo::network::debugger
