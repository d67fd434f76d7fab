// Debugger methods: steps of the trace debugger, run control of the live debugger, and
// the breakpoints of whichever of the two the connection holds.
#include <cstdint>
#include <optional>
#include <vector>

#include <boost/python/args.hpp>

#include "capnp/client/src/answer_conversions.h"
#include "python/connection/feature_guard.h"
#include "python/connection/registration.h"

namespace tormo::python {

namespace {

using VmiStatus = TormoConnection::VmiStatus;

// The machine's state number; one this client does not know reads as Unknown.
VmiStatus vmi_status_from(std::uint16_t state) {
    // The comparison is made on the raw number, before the cast, so a number at or above that of
    // Unknown never becomes an unnamed VmiStatus: 65535, for instance, reads as Unknown. Numbers
    // below it are cast unchanged, so those enumerators must carry the same numbers as the
    // server's states, and one placed after Unknown could never be returned.
    return state >= static_cast<std::uint16_t>(VmiStatus::Unknown) ? VmiStatus::Unknown : static_cast<VmiStatus>(state);
}

// The answer stays alive while its list is read.
template <class Debugger>
std::vector<TormoConnection::Breakpoint> breakpoints_of(const Debugger& debugger) {
    // One template serves both debuggers, since it needs only a breakpoints() whose answer has
    // getBreakpoints(). The unpacking stays in the same expression because the temporary answer is
    // destroyed at its end.
    return network::debugger::unpack_breakpoints(debugger.breakpoints().getBreakpoints());
}

}  // namespace

// Tests the same optional that the step methods pass to require_feature, and sends nothing to the
// server.
bool TormoConnection::trace_debugger_is_available() const { return members_->trace_debugger.has_value(); }

// The starting transition comes from the caller and nothing is stored here, so a script walks on
// by passing each result back in. An empty result is handed on as it is, not turned into an
// exception.
std::optional<std::uint64_t> TormoConnection::trace_debugger_step_out(std::uint64_t transition) {
    return require_feature(members_->trace_debugger, feature_absent::trace_debugger).step_out(transition);
}

std::optional<std::uint64_t> TormoConnection::trace_debugger_step_out_backward(std::uint64_t transition) {
    return require_feature(members_->trace_debugger, feature_absent::trace_debugger).reverse_step_out(transition);
}

std::optional<std::uint64_t> TormoConnection::trace_debugger_step_over(std::uint64_t transition) {
    return require_feature(members_->trace_debugger, feature_absent::trace_debugger).step_over(transition);
}

std::optional<std::uint64_t> TormoConnection::trace_debugger_step_over_backward(std::uint64_t transition) {
    return require_feature(members_->trace_debugger, feature_absent::trace_debugger).reverse_step_over(transition);
}

// Independent of the trace debugger's own test: when the connection holds both, this is true and
// yet the breakpoint methods address the trace debugger.
bool TormoConnection::vmi_debugger_is_available() const { return members_->vmi_debugger.has_value(); }

// Gives no state back; a script that needs to know whether the machine runs asks
// vmi_debugger_status afterwards.
void TormoConnection::vmi_debugger_resume() {
    require_feature(members_->vmi_debugger, feature_absent::vmi_debugger).resume();
}

void TormoConnection::vmi_debugger_stepi() {
    require_feature(members_->vmi_debugger, feature_absent::vmi_debugger).stepi();
}

TormoConnection::VmiStatus TormoConnection::vmi_debugger_status() {
    // The answer is kept in a local so that it is still alive when its status field is read on the
    // next line.
    const auto answer = require_feature(members_->vmi_debugger, feature_absent::vmi_debugger).status();
    // Goes through the plain number instead of casting one enum to the other, which lets
    // vmi_status_from catch states that this client has no name for.
    return vmi_status_from(static_cast<std::uint16_t>(answer.getStatus()));
}

std::optional<std::uint64_t> TormoConnection::vmi_debugger_pause() {
    // Named rather than chained, because result is read from this answer over the next statements
    // and the answer must outlive them.
    const auto answer = require_feature(members_->vmi_debugger, feature_absent::vmi_debugger).pause();
    const auto result = answer.getResult();
    // getSome has a meaning only when the some member is set, so this test has to come first; the
    // other case becomes an empty optional.
    if (!result.isSome()) return std::nullopt;
    return result.getSome();
}

// The trace debugger when the connection holds it, else the live one: the three methods
// always address the same debugger.
std::uint64_t TormoConnection::add_breakpoint(std::uint64_t addr) {
    // The choice is made anew on each call and is not recorded with the identifier, so the
    // identifier returned here has a meaning only for the debugger that issued it.
    if (members_->trace_debugger) return members_->trace_debugger->add_breakpoint(addr).getBreakpoint();
    // Reached only without a trace debugger, so a missing live debugger means that there is
    // neither, which is why the message names both.
    return require_feature(members_->vmi_debugger, feature_absent::any_debugger).add_breakpoint(addr).getBreakpoint();
}

// The server's deleted flag is returned as it came: a false one is a result for the caller to
// check, not an exception.
bool TormoConnection::remove_breakpoint(const std::uint64_t& breakpoint_id) {
    if (members_->trace_debugger) return members_->trace_debugger->remove_breakpoint(breakpoint_id).getDeleted();
    return require_feature(members_->vmi_debugger, feature_absent::any_debugger)
        .remove_breakpoint(breakpoint_id)
        .getDeleted();
}

std::vector<TormoConnection::Breakpoint> TormoConnection::breakpoints() {
    if (members_->trace_debugger) return breakpoints_of(*members_->trace_debugger);
    return breakpoints_of(require_feature(members_->vmi_debugger, feature_absent::any_debugger));
}

// The strings are the names that scripts call, so renaming a C++ method leaves them untouched. The
// RuntimeError promised in the texts is the std::runtime_error of require_feature, which
// Boost.Python translates.
void register_trace_debugger(ConnectionClass& cls) {
    defun(cls, "trace_debugger_is_available", "Returns True if the trace debugger interface is available.",
          &TormoConnection::trace_debugger_is_available);
    defun(cls, "trace_debugger_step_out",
          "Step out\n\n"
          "Exit the current function, eg go to the transition after the ret.\n"
          "Throws RuntimeError if the debugger interface is not available.",
          &TormoConnection::trace_debugger_step_out);
    defun(cls, "trace_debugger_step_out_backward",
          "Step out backward\n\n"
          "Exit the current function going backwards, eg go to the call.\n"
          "Throws RuntimeError if the debugger interface is not available.",
          &TormoConnection::trace_debugger_step_out_backward);
    defun(cls, "trace_debugger_step_over",
          "Step over\n\n"
          "On a call, skip the function and go to the transition after the ret. Otherwise go to the next "
          "transition.\n"
          "Throws RuntimeError if the debugger interface is not available.",
          &TormoConnection::trace_debugger_step_over);
    defun(cls, "trace_debugger_step_over_backward",
          "Step over backward\n\n"
          "If the previous transition is a ret, skip the function and go to the call. Otherwise go to the previous "
          "transition\n"
          "Throws RuntimeError if the debugger interface is not available.",
          &TormoConnection::trace_debugger_step_over_backward);
}

void register_vmi_debugger(ConnectionClass& cls) {
    defun(cls, "vmi_debugger_is_available", "Returns True if the vmi debugger interface is available.",
          &TormoConnection::vmi_debugger_is_available);
    defun(cls, "vmi_debugger_resume", "Unblock the VM.", &TormoConnection::vmi_debugger_resume);
    defun(cls, "vmi_debugger_stepi", "Stepi into the VM", &TormoConnection::vmi_debugger_stepi);
    defun(cls, "vmi_debugger_status", "Get the running status of the VM", &TormoConnection::vmi_debugger_status);
    defun(cls, "vmi_debugger_pause", "Pause the VM", &TormoConnection::vmi_debugger_pause);
}

// The Python names put the noun first (breakpoint_add) where the C++ methods put the verb first
// (add_breakpoint), so a search for one does not find the other.
void register_breakpoints(ConnectionClass& cls) {
    defun(cls, "breakpoint_add", "Add a breakpoint", &TormoConnection::add_breakpoint, boost::python::arg("addr"));
    defun(cls, "breakpoint_remove", "Remove a breakpoint", &TormoConnection::remove_breakpoint,
          boost::python::arg("breakpoint_id"));
    defun(cls, "breakpoint_list", "Get all breakpoints", &TormoConnection::breakpoints);
}

}  // namespace tormo::python
