#pragma once
// The Python class `tormo_connection`, the few classes that belong to it, and its
// methods, group by group.

#include "python/connection/binders.h"

namespace tormo::python {

// Registers the connection's classes and `tormo_connection`, installs the exception
// translator, then binds the method groups (register_modules).
void registerPythonClasses();

// `__enter__` and `__exit__`: a with block that closes the connection when left.
void register_context_manager(ConnectionClass& cls);

// The method groups, in the order they are bound.
void register_modules(ConnectionClass& cls);

void register_run_services(ConnectionClass& cls);
void register_memory_services(ConnectionClass& cls);
void register_replay_services(ConnectionClass& cls);
void register_stack_services(ConnectionClass& cls);
void register_search_in_memory(ConnectionClass& cls);
void register_memory_history(ConnectionClass& cls);
void register_filter(ConnectionClass& cls);
void register_ossi_services(ConnectionClass& cls);
void register_stack_switch_services(ConnectionClass& cls);
void register_taint_api(ConnectionClass& cls);
void register_algos(ConnectionClass& cls);
void register_machines(ConnectionClass& cls);
void register_trace_debugger(ConnectionClass& cls);
void register_vmi_debugger(ConnectionClass& cls);
void register_breakpoints(ConnectionClass& cls);
void register_prototypes_parsing(ConnectionClass& cls);

// The OS-information methods of the OSSI feature and the trace, which
// register_ossi_services binds between its classic services.
void register_ossi_thread_methods(ConnectionClass& cls);
void register_ossi_feature_methods(ConnectionClass& cls);
void register_ossi_executed_processes(ConnectionClass& cls);
// The machine group's methods that are not classic services, in its order.
void register_sessions(ConnectionClass& cls);
void register_bookmarks(ConnectionClass& cls);
void register_transition_data(ConnectionClass& cls);

}  // namespace tormo::python
