#pragma once
// `thread_connection(host, port)`: the calling thread's own connection, made on first use.

namespace tormo::python {

// Binds the module function; the class `tormo_connection` must be registered before.
void register_thread_connection();

}  // namespace tormo::python
