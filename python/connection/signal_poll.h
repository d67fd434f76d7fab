#pragma once
// Ctrl-C while a connection waits: the waits of a thread that made a connection run the
// interpreter's pending signal handlers, and a handler's exception (KeyboardInterrupt for
// SIGINT) ends the wait and reaches the script. The thread keeps the interpreter lock all
// the while.

namespace tormo::python {

// Makes the calling thread's waits run the pending signal handlers; idempotent.
void poll_signals_while_waiting();

// True while signal handlers run inside a wait of the calling thread: the connections refuse
// every call then, since the one waiting must find its connection as it left it.
bool signal_handlers_running();

}  // namespace tormo::python
