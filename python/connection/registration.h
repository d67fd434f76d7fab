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
// The machine group's methods that are not classic services, in its order.
void register_sessions(ConnectionClass& cls);
void register_bookmarks(ConnectionClass& cls);
void register_transition_data(ConnectionClass& cls);

}  // namespace tormo::python
