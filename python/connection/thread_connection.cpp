// The connection of the calling thread, made at its first use and kept in the thread's own
// state: one per thread, process, host and port. The interpreter clears a thread's state on
// that thread as it ends, so the connections are closed there, on the thread whose event loop
// they run on; the main thread's are closed as the interpreter exits (atexit).
#include "python/connection/thread_connection.h"

#include <unistd.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include <boost/python/args.hpp>
#include <boost/python/def.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/import.hpp>
#include <boost/python/make_function.hpp>

#include "python/connection/tormo_connection.h"
#include "python/py/object_of.h"
#include "python/py/raise.h"

namespace tormo::python {

namespace {

namespace bp = boost::python;

// The key of the connections in the thread's state dictionary.
constexpr const char* thread_state_key = "tormo_api.thread_connections";

class ThreadConnections {
public:
    ThreadConnections() = default;
    ThreadConnections(const ThreadConnections&) = delete;
    ThreadConnections& operator=(const ThreadConnections&) = delete;
    ~ThreadConnections() { close(); }

    // The connection to host and port of this thread in this process; a new one when there is
    // none yet or the script disconnected it.
    // Its choice of giving the interpreter lock up is made once, by the call that makes it.
    bp::object connection(const std::string& host, unsigned short port, bool release_gil) {
        Key key{::getpid(), host, port};
        if (auto found = connections_.find(key); found != connections_.end()) {
            TormoConnection& held = bp::extract<TormoConnection&>(found->second)();
            if (held.client().is_connected()) {
                if (held.releases_gil() != release_gil) {
                    const std::string message =
                        "This thread's connection to " + host + ":" + std::to_string(port) +
                        " was made with release_gil=" + (held.releases_gil() ? "True" : "False");
                    py::raise(PyExc_ValueError, message.c_str());
                }
                return found->second;
            }
        }
        bp::object connection = connection_class()(host, port, release_gil);
        connections_.insert_or_assign(std::move(key), connection);
        return connection;
    }

    // Closes the connections that belong here, even those that the script still holds
    // elsewhere, and drops them all. Those of the parent, kept in a forked child, are only
    // dropped: closing them would take the parent's sockets away.
    void close() noexcept {
        const auto connections = std::move(connections_);
        connections_.clear();
        for (const auto& [key, connection] : connections) {
            auto& held = bp::extract<TormoConnection&>(connection)();
            if (held.on_owner_thread()) held.disconnect();
        }
    }

private:
    using Key = std::tuple<pid_t, std::string, unsigned short>;

    static bp::object connection_class() {
        return bp::object(
            bp::handle<>(bp::borrowed(bp::converter::registered<TormoConnection>::converters.get_class_object())));
    }

    std::map<Key, bp::object> connections_;
};

void destroy_thread_connections(PyObject* capsule) {
    // Runs while an object is freed, maybe with an exception pending: it is kept aside.
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    delete static_cast<ThreadConnections*>(PyCapsule_GetPointer(capsule, thread_state_key));
    PyErr_Restore(type, value, traceback);
}

// The calling thread's connections, made the first time when `make` is true; null otherwise.
ThreadConnections* this_thread_connections(bool make) {
    PyObject* state = PyThreadState_GetDict();
    if (state == nullptr) throw std::runtime_error("This thread has no interpreter state to keep its connections in");
    PyObject* capsule = PyDict_GetItemString(state, thread_state_key);
    if (capsule == nullptr) {
        if (!make) return nullptr;
        auto connections = std::make_unique<ThreadConnections>();
        bp::handle<> made(PyCapsule_New(connections.get(), thread_state_key, &destroy_thread_connections));
        connections.release();
        if (PyDict_SetItemString(state, thread_state_key, made.get()) != 0) bp::throw_error_already_set();
        capsule = made.get();
    }
    auto* connections = static_cast<ThreadConnections*>(PyCapsule_GetPointer(capsule, thread_state_key));
    if (connections == nullptr) bp::throw_error_already_set();
    return connections;
}

bp::object thread_connection(const std::string& host, unsigned short port, bool release_gil) {
    return this_thread_connections(true)->connection(host, port, release_gil);
}

// At interpreter exit, on the thread that exits it (the main thread): its connections close
// while the interpreter still runs.
void close_this_thread_connections() {
    if (auto* connections = this_thread_connections(false)) connections->close();
}

}  // namespace

void register_thread_connection() {
    bp::def("thread_connection", &thread_connection, py::returns_object_of<TormoConnection>(),
            (bp::arg("host") = TormoConnection::default_host, bp::arg("port") = TormoConnection::default_port,
             bp::arg("release_gil") = false),
            "Return the calling thread's connection to the specified host and port, made at its first use.\n\n"
            "There is one connection per thread, process, host and port: a thread gets the same connection at "
            "every call, and another thread, or a process made by fork(), gets its own. A thread's connection "
            "is closed when the thread ends, the main thread's as the interpreter exits; one that the script "
            "disconnected is made again at the next call. A pool's task, a worker's initializer or a Dask task "
            "calls it and needs no connection of its own.\n\n"
            "@param host Host to connect\n"
            "@param port Port to connect\n"
            "@param release_gil Whether the connection's calls give up the interpreter lock while they wait, as "
            "tormo_connection's; fixed by the call that makes it: a later call that asks otherwise raises "
            "ValueError\n"
            "@returns The calling thread's tormo_connection\n");
    bp::import("atexit").attr("register")(bp::make_function(&close_this_thread_connections));
}

}  // namespace tormo::python
