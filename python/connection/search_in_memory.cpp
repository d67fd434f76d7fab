// Search-in-memory methods: searches that report their matches to four Python callables,
// called while search_in_memory_advance waits for the server, and a search read as an Arrow
// stream of its events, one advance per batch.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/python/args.hpp>
#include <boost/python/errors.hpp>

#include "capnp/client/src/search_in_memory.h"
#include "python/connection/registration.h"
#include "python/connection/table_stream.h"

namespace tormo::python {

namespace bp = boost::python;
namespace events = network::search_in_memory::event;

// What a search shares between its slot and the receiver of its events. The slot owns it:
// emptying the slot releases the callables even while the server still holds the
// receiver.
struct TormoConnection::SearchCallbacks {
    SearchCallbacks(bp::object new_match, bp::object first_read, bp::object later_read, bp::object overwrite)
        : on_new(std::move(new_match)),
          on_first_access(std::move(first_read)),
          on_access(std::move(later_read)),
          on_del(std::move(overwrite)) {}
    // A search read as a stream: its events are kept, not called back.
    SearchCallbacks() : kept(std::in_place) {}

    bp::object on_new;
    bp::object on_first_access;
    bp::object on_access;
    bp::object on_del;
    // The events of a search read as a stream, in the order they came, until its stream
    // takes them.
    std::optional<std::vector<events::Any>> kept;
    // Only the search's own advance lets events through to Python.
    bool armed = false;
    // The exception of the first callable that raised, kept off the interpreter while the
    // event loop runs; every later event of that advance is dropped.
    bool raised = false;
    bp::handle<> type, value, traceback;

    // Takes the pending Python exception.
    void keep_pending_exception() {
        PyObject *pending_type = nullptr, *pending_value = nullptr, *pending_traceback = nullptr;
        PyErr_Fetch(&pending_type, &pending_value, &pending_traceback);
        PyErr_NormalizeException(&pending_type, &pending_value, &pending_traceback);
        if (pending_type == nullptr) {
            pending_type = Py_NewRef(PyExc_RuntimeError);
            pending_value = PyUnicode_FromString("A search callback failed without an exception");
        }
        type = bp::handle<>(pending_type);
        value = bp::handle<>(bp::allow_null(pending_value));
        traceback = bp::handle<>(bp::allow_null(pending_traceback));
        raised = true;
    }
};

// The receiver that the search's query owns; it reaches the callables only through the
// slot's shared state.
class TormoConnection::OnEvent final : public network::search_in_memory::OnEvent {
public:
    explicit OnEvent(std::weak_ptr<SearchCallbacks> callbacks) : callbacks_(std::move(callbacks)) {}

    void on_new(const events::New& event) override { deliver(&SearchCallbacks::on_new, event); }
    void on_first_access(const events::FirstAccess& event) override {
        deliver(&SearchCallbacks::on_first_access, event);
    }
    void on_access(const events::Access& event) override { deliver(&SearchCallbacks::on_access, event); }
    void on_del(const events::Del& event) override { deliver(&SearchCallbacks::on_del, event); }

private:
    // Answers the server as handled in every case: a callable's failure is kept for the
    // advance to raise.
    template <class Event>
    void deliver(bp::object SearchCallbacks::* callable, const Event& event) {
        // The wait may have given the interpreter lock up: the callables, and the last
        // reference to them, are touched with it taken back.
        const PyGILState_STATE interpreter = PyGILState_Ensure();
        try {
            deliver_locked(callable, event);
        } catch (...) {
            PyGILState_Release(interpreter);
            throw;
        }
        PyGILState_Release(interpreter);
    }

    template <class Event>
    void deliver_locked(bp::object SearchCallbacks::* callable, const Event& event) {
        const auto callbacks = callbacks_.lock();
        // A late event (after a cancel, or during another wait of the connection) and the
        // events after a callable raised never reach Python.
        if (!callbacks || !callbacks->armed || callbacks->raised) return;
        if (callbacks->kept) {
            callbacks->kept->push_back(events::any_of(event));
            return;
        }
        PyObject* result = nullptr;
        try {
            const bp::object argument(event);
            result = PyObject_CallOneArg(((*callbacks).*callable).ptr(), argument.ptr());
        } catch (const bp::error_already_set&) {
        }
        if (result != nullptr) {
            Py_DECREF(result);
        } else {
            callbacks->keep_pending_exception();
        }
    }

    std::weak_ptr<SearchCallbacks> callbacks_;
};

namespace {

// The connection's advancing flag and the search's gate, open for one advance.
class AdvanceScope {
public:
    AdvanceScope(bool& advancing, bool& armed) : advancing_(advancing), armed_(armed) { advancing_ = armed_ = true; }
    AdvanceScope(const AdvanceScope&) = delete;
    AdvanceScope& operator=(const AdvanceScope&) = delete;
    ~AdvanceScope() { advancing_ = armed_ = false; }

private:
    bool& advancing_;
    bool& armed_;
};

}  // namespace

std::uint64_t TormoConnection::search_in_memory_request_filtered(const std::string& pattern,
                                                                 std::uint64_t begin_transition,
                                                                 std::uint64_t end_transition, bp::object on_new,
                                                                 bp::object on_first_access, bp::object on_access,
                                                                 bp::object on_del) {
    auto view = search_view();
    view.filterByTransition(begin_transition, end_transition);
    return store_search(view, pattern, std::make_shared<SearchCallbacks>(on_new, on_first_access, on_access, on_del));
}

std::uint64_t TormoConnection::search_in_memory_request(const std::string& pattern, bp::object on_new,
                                                        bp::object on_first_access, bp::object on_access,
                                                        bp::object on_del) {
    auto view = search_view();
    return store_search(view, pattern, std::make_shared<SearchCallbacks>(on_new, on_first_access, on_access, on_del));
}

network::search_in_memory::SearchView TormoConnection::search_view() {
    return connected_client("Attempt to get search in memory service on disconnected client").search_view();
}

std::uint64_t TormoConnection::store_search(network::search_in_memory::SearchView& view, const std::string& pattern,
                                            std::shared_ptr<SearchCallbacks> callbacks) {
    auto query = view.query(pattern, std::make_unique<OnEvent>(callbacks));
    return members_->search_requests.store(SearchRequest{std::move(query), std::move(callbacks)});
}

bool TormoConnection::search_in_memory_advance(std::uint64_t handle, std::uint64_t milliseconds) {
    auto& search = members_->search_requests.use(handle);
    auto callbacks = search.callbacks;
    bool finished = false;
    try {
        AdvanceScope scope(advancing_, callbacks->armed);
        finished = search.query.advance(milliseconds);
    } catch (...) {
        // Once a callable has raised, the server's failure that follows is its consequence:
        // the callable's exception is raised and the search ends, as it would have without
        // the failure. Otherwise the search stays live.
        if (!callbacks->raised) throw;
    }
    if (callbacks->raised) {
        auto type = std::move(callbacks->type), value = std::move(callbacks->value),
             traceback = std::move(callbacks->traceback);
        // The callables go before the exception is back on the interpreter.
        members_->search_requests.release(handle);
        callbacks.reset();
        PyErr_Restore(type.release(), value.release(), traceback.release());
        bp::throw_error_already_set();
    }
    if (finished) members_->search_requests.release(handle);
    return finished;
}

void TormoConnection::search_in_memory_cancel(std::uint64_t handle) { members_->search_requests.release(handle); }

std::uint64_t TormoConnection::search_in_memory_progress(std::uint64_t handle) {
    return members_->search_requests.use(handle).query.progress();
}

// The search lives in the connection's table, as any other: the connection's end or
// disconnect() frees it before the connection closes, whatever the stream does. The stream
// holds its handle and its kept events; the search's slot tells whether the handle is still
// its own.
class TormoConnection::SearchEventBatches {
public:
    SearchEventBatches(TormoConnection& connection, const std::string& pattern, std::uint64_t begin_transition,
                       std::uint64_t end_transition, std::uint64_t milliseconds)
        : events_(std::make_shared<SearchCallbacks>()), milliseconds_(milliseconds) {
        auto view = connection.search_view();
        view.filterByTransition(begin_transition, end_transition);
        handle_ = connection.store_search(view, pattern, events_);
    }

    // An advance that delivers no event gives an empty batch, not another advance: a pull
    // lasts about `milliseconds`, as the advance does, so that a reader that pulls batch by
    // batch can show progress or stop between them.
    std::optional<std::vector<events::Any>> operator()(TormoConnection& connection) {
        if (ended_) return std::nullopt;
        // What an advance that Ctrl-C ended had received comes first, without asking the server.
        if (!events_->kept->empty()) return take();
        if (!own_search(connection)) throw std::runtime_error(search_request_messages.finished);
        // The advance frees the handle once the search is over.
        ended_ = connection.search_in_memory_advance(handle_, milliseconds_);
        if (ended_ && events_->kept->empty()) return std::nullopt;
        return take();
    }

    // A stream that goes before the search is over cancels it.
    void close(TormoConnection& connection) noexcept {
        if (!ended_ && own_search(connection)) connection.members_->search_requests.release(handle_);
        ended_ = true;
    }

private:
    bool own_search(TormoConnection& connection) const noexcept {
        const SearchRequest* search = connection.members_->search_requests.find(handle_);
        return search != nullptr && search->callbacks == events_;
    }

    std::vector<events::Any> take() { return std::exchange(*events_->kept, {}); }

    std::shared_ptr<SearchCallbacks> events_;
    std::uint64_t handle_ = 0;
    std::uint64_t milliseconds_;
    bool ended_ = false;
};

void register_search_in_memory(ConnectionClass& cls) {
    defun(cls, "search_in_memory_request_filtered",
          "Starts a new search in memory in the specified transition range. \n\n"
          "Use the returned handle as argument to search_in_memory_advance to actually advance the search.\n\n"
          "@param pattern: Byte patterns to search for\n"
          "@param begin_transition: first transition in the search range\n"
          "@param end_transition: first transition not in the search range\n"
          "@param on_new: Function that accepts a NewEvent as first parameter,\n"
          "               that will be called when a new match is written\n"
          "@param on_first_access: Function that accepts a FirstAccessEvent as first parameter,\n"
          "                        that will be called when a previously unknown match is read\n"
          "@param on_access: Function that accepts an AccessEvent as first parameter,\n"
          "               that will be called when an existing match is read\n"
          "@param on_del: Function that accepts a DelEvent as first parameter,\n"
          "               that will be called when an existing match is overwritten\n"
          "@returns: A handle to use in search_in_memory_advance and search_in_memory_cancel\n",
          &TormoConnection::search_in_memory_request_filtered);
    defun(cls, "search_in_memory_request",
          "Starts a new search in memory. \n\n"
          "Use the returned handle as argument to search_in_memory_advance to actually advance the search.\n\n"
          "@param pattern: Byte patterns to search for\n"
          "@param on_new: Function that accepts a NewEvent as first parameter,\n"
          "               that will be called when a new match is written\n"
          "@param on_first_access: Function that accepts a FirstAccessEvent as first parameter,\n"
          "                        that will be called when a previously unknown match is read\n"
          "@param on_access: Function that accepts an AccessEvent as first parameter,\n"
          "                  that will be called when an existing match is read\n"
          "@param on_del: Function that accepts a DelEvent as first parameter,\n"
          "               that will be called when an existing match is overwritten\n"
          "@returns: A handle to use in search_in_memory_advance and search_in_memory_cancel\n",
          &TormoConnection::search_in_memory_request);
    defun(cls, "search_in_memory_advance",
          "Run a started search in memory for a while. \n\n"
          "@param handle: Handle returned by a previous call to search_in_memory_request\n"
          "@param milliseconds: Approximate maximal duration during which the call should block, in milliseconds.\n"
          "                     Actual duration may be slightly greater due to e.g. network overhead."
          "                     The call always returns as soon as the search finishes,"
          "                     regardless of the value of this parameter.\n\n"
          "@returns True if the search is over after this call, False otherwise",
          &TormoConnection::search_in_memory_advance);
    defun(cls, "search_in_memory_cancel", "Cancels a running search in memory. \n\n",
          &TormoConnection::search_in_memory_cancel);
    def_table_stream<std::vector<events::Any>, std::string, std::uint64_t, std::uint64_t, std::uint64_t>(
        cls, "search_in_memory_stream",
        "Starts a new search in memory in the specified transition range, read as an Arrow stream of its\n"
        "events (SearchEvent), one batch per advance of the search: each pull of the reader runs the search\n"
        "for a while and gives the events of that advance, in the order the server sent them (an empty batch\n"
        "when it found none). The end of the search ends the stream; a stream left half-way cancels its\n"
        "search when it goes.\n\n"
        "@param pattern: Byte patterns to search for\n"
        "@param begin_transition: first transition in the search range\n"
        "@param end_transition: first transition not in the search range\n"
        "@param milliseconds: Approximate maximal duration of each advance, in milliseconds.\n\n"
        "@returns: A TableStream: pyarrow.RecordBatchReader.from_stream, polars.from_arrow and DuckDB read it "
        "(on this thread).\n",
        [](TormoConnection& connection, const std::string& pattern, std::uint64_t begin_transition,
           std::uint64_t end_transition, std::uint64_t milliseconds) {
            return TormoConnection::SearchEventBatches(connection, pattern, begin_transition, end_transition,
                                                       milliseconds);
        },
        (bp::arg("pattern"), bp::arg("begin_transition"), bp::arg("end_transition"), bp::arg("milliseconds")));
    defun(cls, "search_in_memory_progress",
          "Tells how far a running search in memory has come. \n\n"
          "@param handle: Handle returned by a previous call to search_in_memory_request\n\n"
          "@returns The transition that the search has reached: from the first transition of its range, before "
          "any advance, to the first transition after its range",
          &TormoConnection::search_in_memory_progress);
}

}  // namespace tormo::python
