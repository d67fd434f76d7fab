#pragma once
// Python classes of the debugger methods' answers: the breakpoints and their list, and the
// running state of a live machine.

namespace tormo::python {

void register_debugger();
void register_vmi();

}  // namespace tormo::python
