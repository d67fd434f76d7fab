#pragma once
// Ctrl-C while a connection waits: the waits of a thread that made a connection run the
// interpreter's pending signal handlers, and a handler's exception (KeyboardInterrupt for
// SIGINT) ends the wait and reaches the script. The thread keeps the interpreter lock all
// the while, unless the call's connection gives it up while it waits (WaitsGiveUpTheLock):
// then the lock is taken back to run the handlers, and for the callbacks the wait runs.

#include "capnp/client/src/wait.h"

namespace tormo::python {

// Makes the calling thread's waits run the pending signal handlers; idempotent.
void poll_signals_while_waiting();

// True while signal handlers run inside a wait of the calling thread: the connections refuse
// every call then, since the one waiting must find its connection as it left it.
bool signal_handlers_running();

// For its lifetime, the waits of the calling thread give up the interpreter lock, or keep it;
// then they go back to what they did before. Set for each call by the call's connection.
class WaitsGiveUpTheLock {
public:
    explicit WaitsGiveUpTheLock(bool give_up) noexcept;
    WaitsGiveUpTheLock(const WaitsGiveUpTheLock&) = delete;
    WaitsGiveUpTheLock& operator=(const WaitsGiveUpTheLock&) = delete;
    ~WaitsGiveUpTheLock();

private:
    network::LockRelease outer_;
};

}  // namespace tormo::python
