#include "python/connection/signal_poll.h"

#include <Python.h>

#include <boost/python/errors.hpp>

#include "capnp/client/src/wait.h"

namespace tormo::python {

namespace {

thread_local bool running = false;

// A handler may itself wait (on another connection of the thread), whose poll runs the
// handlers again: each run gives the flag back as it found it.
void* give_up_the_lock() { return PyEval_SaveThread(); }

void take_back_the_lock(void* thread) { PyEval_RestoreThread(static_cast<PyThreadState*>(thread)); }

void run_signal_handlers() {
    // Only a thread holding the interpreter lock may run Python code; no other ever has a
    // signal to handle.
    if (!PyGILState_Check()) return;
    const bool outer = running;
    running = true;
    const int failed = PyErr_CheckSignals();
    running = outer;
    if (failed != 0) boost::python::throw_error_already_set();
}

}  // namespace

void poll_signals_while_waiting() { network::set_interruption_poll(&run_signal_handlers); }

bool signal_handlers_running() { return running; }

WaitsGiveUpTheLock::WaitsGiveUpTheLock(bool give_up) noexcept
    : outer_(network::set_lock_release(give_up ? network::LockRelease{give_up_the_lock, take_back_the_lock}
                                               : network::LockRelease{})) {}

WaitsGiveUpTheLock::~WaitsGiveUpTheLock() { network::set_lock_release(outer_); }

}  // namespace tormo::python
