#pragma once
// The Python class `tormo_connection`, the few classes that belong to it, and its
// methods, group by group.

#include "python/connection/binders.h"

namespace tormo::python {

// Registers the connection's classes and `tormo_connection`, installs the exception
// translator, then binds the method groups (register_modules).
void registerPythonClasses();

// The method groups, in the order they are bound.
void register_modules(ConnectionClass& cls);

void register_replay_services(ConnectionClass& cls);
void register_stack_services(ConnectionClass& cls);
void register_search_in_memory(ConnectionClass& cls);
void register_memory_history(ConnectionClass& cls);
void register_filter(ConnectionClass& cls);

}  // namespace tormo::python
