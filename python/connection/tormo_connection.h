#pragma once
// The object behind the Python class `tormo_connection`: one connection of a script to a
// Tormo server, the features the server offered when it was made, and the tables of the
// long-running queries. Every method of the Python class is a member operation; the
// operations of each method group are defined in that group's file.
//
// A connection belongs to the thread that made it: the RPC library runs one event loop
// per thread, and the connection's loop is that thread's. Calls from any other thread
// are refused, and a connection destroyed on another thread is left open (leaked) rather
// than closed from a thread that does not own its loop. So in a process made by fork():
// there the loop still shares its kernel state with the parent's, and closing it would take
// the parent's socket away from the parent.
//
// A call holds the interpreter lock while it waits for the server, unless the connection was
// made to give it up (release_gil): then the script's other threads run during the wait, which
// takes the lock back for the search's callbacks and the signal handlers it runs; no Python
// object is touched without it. A signal whose handler raises ends the wait (signal_poll.h):
// the handler's exception reaches the script, the request is cancelled and the connection
// stays usable. An interrupted construction leaves nothing open; an interrupted search
// advance keeps its search.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/python/object.hpp>

#include "capnp/client/src/breakpoint.h"
#include "capnp/client/src/client.h"
#include "capnp/client/src/filter.h"
#include "capnp/client/src/memory_history.h"
#include "capnp/client/src/ossi.h"
#include "capnp/client/src/prototypes_client.h"
#include "capnp/client/src/search_in_memory.h"
#include "capnp/client/src/stack_events.h"
#include "capnp/client/src/trace.h"
#include "capnp/client/src/trace_debugger.h"
#include "capnp/client/src/vmi_debugger.h"
#include "extracted/address.h"
#include "extracted/execution.h"
#include "extracted/running_context.h"
#include "extracted/sequence.h"
#include "extracted/symbolic.h"
#include "extracted/ossi.h"
#include "python/connection/handle_table.h"

namespace tormo::python {

class TormoConnection {
public:
    static constexpr const char* default_host = "localhost";
    static constexpr unsigned short default_port = 13370;

    // One breakpoint of the connection's debugger: its id and where it stops.
    using Breakpoint = network::debugger::Breakpoint;

    // The running state of a live machine, numbered as the debugger's wire states.
    enum class VmiStatus { Running = 0, Break = 1, Pause = 2, Unknown = 3 };

    // What an edit or a deletion of a bookmark came to.
    enum class BookmarkEditResultStatus { CouldEdit = 0, DoesNotExist = 1, AlreadyLocked = 2, OutOfDate = 3 };

    TormoConnection();
    // Connects, pings, then fetches the features the server offers; a failure leaves
    // nothing open. With release_gil, every wait of the connection, these included, gives
    // up the interpreter lock.
    TormoConnection(const std::string& host, unsigned short port, bool release_gil = false);
    TormoConnection(const TormoConnection&) = delete;
    TormoConnection& operator=(const TormoConnection&) = delete;
    ~TormoConnection();

    // Drops every query and feature, then closes the connection; again, does nothing.
    void disconnect();

    // Throws std::runtime_error when called in another process or on another thread than
    // the one that made this connection. Every bound method runs it first.
    void check_owner_thread() const;
    // Whether the caller runs in the process and on the thread that made the connection.
    bool on_owner_thread() const;

    // Throws std::runtime_error while a search of this connection is being advanced, or
    // while signal handlers run inside a wait of this thread (signal_poll.h): the search's
    // callbacks and the handlers run inside a wait, and whatever they call must not change
    // or wait on what that wait uses. Every bound method runs it first.
    void check_not_advancing() const;

    network::CapnpClient& client() { return members_->client; }

    // Whether the connection's waits give up the interpreter lock.
    bool releases_gil() const { return releases_gil_; }

    // Replay: memory at a context through the trace.
    std::vector<unsigned char> read_partial_virtual_buffer(std::uint64_t ctx_id, const extracted::VirtualAddress& addr,
                                                           std::uint64_t size);
    bool write_physical_buffer(std::uint64_t ctx_id, const extracted::PhysicalAddress& addr,
                               const std::vector<unsigned char>& buffer);
    bool write_virtual_buffer(std::uint64_t ctx_id, const extracted::VirtualAddress& addr,
                              const std::vector<unsigned char>& buffer);

    // Run: the methods that do not send their Python arguments as they stand.
    extracted::running_context_range get_running_context_between(const extracted::execution_range& range);
    extracted::running_context get_running_context(const extracted::execution_point& point);
    std::vector<extracted::sequence_instructions> query_run_instructions_range(const extracted::execution_range& range);
    extracted::symbolic find_operand(const extracted::execution_point& point, std::int32_t operand_index);

    // Memory: the point comes first from Python, the address first on the wire.
    extracted::PhysicalAddress get_physical_address(const extracted::execution_point& point,
                                                    const extracted::VirtualAddress& address);
    // Trace debugger: where a step from `transition` lands; empty out of the trace.
    bool trace_debugger_is_available() const;
    std::optional<std::uint64_t> trace_debugger_step_out(std::uint64_t transition);
    std::optional<std::uint64_t> trace_debugger_step_out_backward(std::uint64_t transition);
    std::optional<std::uint64_t> trace_debugger_step_over(std::uint64_t transition);
    std::optional<std::uint64_t> trace_debugger_step_over_backward(std::uint64_t transition);

    // Live debugger.
    bool vmi_debugger_is_available() const;
    void vmi_debugger_resume();
    void vmi_debugger_stepi();
    VmiStatus vmi_debugger_status();
    std::optional<std::uint64_t> vmi_debugger_pause();

    // Breakpoints of whichever debugger the connection holds.
    std::uint64_t add_breakpoint(std::uint64_t addr);
    bool remove_breakpoint(const std::uint64_t& breakpoint_id);
    std::vector<Breakpoint> breakpoints();

    network::prototypes::extracted::ParsedTranslationUnit prototypes_parse(const std::string& translation_unit);

    // Operating-system information through the trace and the OSSI feature.
    extracted::Thread get_current_thread(const unsigned long& ctx_id);
    extracted::Process get_owner_process_of_current_thread(const unsigned long& ctx_id);
    extracted::Binary get_binary(const std::string& binary_id);
    std::vector<std::string> get_all_executed_binaries();
    std::optional<network::ossi::Os> get_os();
    std::vector<extracted::Symbol> get_binary_function_symbols(const std::string& binary_id, unsigned long resume_index,
                                                               unsigned long fetch_count);
    std::vector<extracted::Symbol> get_binary_data_symbols(const std::string& binary_id, unsigned long resume_index,
                                                           unsigned long fetch_count);
    network::typeinfo::OpenTypeResult get_binary_parse_types(const std::string& binary_id, unsigned long timeout);
    std::vector<network::typeinfo::MaybeTypeDescription> get_binary_find_named_types(const std::string& binary_id,
                                                                                     const std::string& name);
    network::typeinfo::MaybeTypeDescription get_binary_resolve_type(const std::string& binary_id,
                                                                    const std::string& name);
    std::vector<extracted::Process> get_executed_processes();

    // Sessions: what a script publishes reaches the Vardel clients subscribed to the name.
    bool publish_transition(std::uint64_t transition, const std::string& session);
    bool publish_address(const extracted::VirtualAddress& address, std::uint64_t size, const std::string& addr_name,
                         const std::string& session);
    std::uint64_t ping_session(const std::string& session);
    std::vector<network::Session> list_sessions();

    // Bookmarks, shared by every client of the server; an edit or a deletion goes through
    // only when the caller's description is still the bookmark's.
    std::vector<network::Bookmark> list_bookmarks();
    network::Bookmark add_bookmark(std::uint64_t transition_id, const std::string& description);
    std::optional<network::Bookmark> bookmark(std::uint64_t bookmark_id);
    BookmarkEditResultStatus edit_bookmark(std::uint64_t bookmark_id, const std::string& description,
                                           const std::string& new_description);
    BookmarkEditResultStatus delete_bookmark(std::uint64_t bookmark_id, const std::string& description);

    network::trace::TransitionData transition_data(std::uint64_t transition_id) const;

    // Memory history: the view and its queries.
    void memory_history_filter_by_transition(std::uint64_t begin, std::uint64_t end);
    void memory_history_filter_by_physical_address(std::uint64_t begin, std::uint64_t end);
    void memory_history_filter_by_operation(bool read, bool write, bool execute);
    void memory_history_order_by_transition(network::memhist::Order order);
    void memory_history_reset();
    std::uint64_t memory_history_query_impl();
    std::vector<network::memhist::MemoryAccess> memory_history_query_next_n(std::uint64_t handle, std::uint64_t n);
    void memory_history_query_cancel(std::uint64_t handle);

    // Search in memory, with the four Python callables of each search.
    class OnEvent;
    struct SearchCallbacks;
    std::uint64_t search_in_memory_request_filtered(const std::string& pattern, std::uint64_t begin_transition,
                                                    std::uint64_t end_transition, boost::python::object on_new,
                                                    boost::python::object on_first_access,
                                                    boost::python::object on_access, boost::python::object on_del);
    std::uint64_t search_in_memory_request(const std::string& pattern, boost::python::object on_new,
                                           boost::python::object on_first_access, boost::python::object on_access,
                                           boost::python::object on_del);
    bool search_in_memory_advance(std::uint64_t handle, std::uint64_t milliseconds);
    void search_in_memory_cancel(std::uint64_t handle);
    // The transition that the search has reached, for a progress bar.
    std::uint64_t search_in_memory_progress(std::uint64_t handle);
    // A search read as a stream, one advance per batch (search_in_memory.cpp).
    class SearchEventBatches;

    // Filter queries: the ranges of the contexts that pass a process and ring filter.
    std::uint64_t filter_query(const std::vector<extracted::Process>& process_policies,
                               network::filter::RingFilterPolicy ring_policy, std::uint64_t from, std::uint64_t to);
    std::vector<network::filter::FilterRange> filter_query_next_n(std::uint64_t handle, std::uint64_t n);
    void filter_query_cancel(std::uint64_t handle);

    // Stack frames and the iterators of stack events.
    std::vector<network::stack_events::Frame> get_frames_at_ctx(std::uint64_t context_id, std::uint64_t limit);
    std::vector<network::stack_events::Frame> get_frame_ancestors(std::uint64_t frame_start_id, std::uint64_t limit);
    network::stack_events::StackEvents::ChildrenResult get_children_frames(std::uint64_t parent_frame_start_id,
                                                                           const std::optional<std::uint64_t>& cursor,
                                                                           std::uint64_t limit, bool reversed);
    std::uint64_t get_descendant_stack_events_iterator(std::uint64_t parent_frame_start_id);
    std::vector<network::stack_events::Event> stack_events_iterator_get_events(std::uint64_t handle,
                                                                               std::uint64_t limit);
    void stack_events_iterator_seek_to_end_of_frame(std::uint64_t handle, std::uint64_t frame_start_id);
    void stack_events_iterator_cancel(std::uint64_t handle);

    // Dump file: refuses device names that are not plain file names, then asks the server.
    std::uint64_t hardware_analysing_dump_file(const std::string& device_name, const std::string& subdevice_name);

private:
    // Whatever holds the connection or a capability taken from it, built in declaration
    // order and destroyed in reverse: the client, which closes the connection, last.
    // The callables are released before the search's capability.
    struct SearchRequest {
        network::search_in_memory::Query query;
        std::shared_ptr<SearchCallbacks> callbacks;
    };

    // A filter query walks its window [from, to] (backwards when to < from) from its
    // position.
    struct FilterPosition {
        std::uint64_t cursor;
        bool started = false;  // the range holding `from` has been asked for
        bool more = true;      // false once the walk reached the window's far end
    };
    struct FilterWalk {
        network::filter::FilterQuery query;
        std::uint64_t from;
        std::uint64_t to;
        FilterPosition position;
    };

    struct Members {
        network::CapnpClient client;
        HandleTable<SearchRequest> search_requests{search_request_messages};
        // The view that the memory-history methods narrow and query.
        std::optional<network::memhist::MemoryHistoryView> memory_history_view;
        HandleTable<network::memhist::Query> memory_history_queries{memory_history_query_messages};
        HandleTable<FilterWalk> filter_queries{filter_query_messages};
        HandleTable<network::stack_events::EventsIterator> stack_events_iterators{stack_events_iterator_messages};
        // At most one of the two, by the kind of server.
        std::optional<network::debugger::TraceDebugger> trace_debugger;
        std::optional<network::debugger::VmiDebugger> vmi_debugger;
        // Present from construction until disconnect(); its users fail on its absence
        // with std::bad_optional_access.
        std::optional<network::trace::Trace> trace;
        std::optional<network::prototypes::Prototypes> prototypes;
        std::optional<network::ossi::Ossi> ossi;
        std::optional<network::stack_events::StackEvents> stack_events;
    };

    void fetch_features();
    // The network client, or std::runtime_error with the message once disconnected: for
    // the client's accessors that do not test the connection themselves.
    network::CapnpClient& connected_client(const char* not_connected_message);
    network::memhist::MemoryHistoryView& memory_history_view();
    network::search_in_memory::SearchView search_view();
    std::uint64_t store_search(network::search_in_memory::SearchView& view, const std::string& pattern,
                               std::shared_ptr<SearchCallbacks> callbacks);
    static std::vector<network::filter::FilterRange> walk_forward(FilterWalk& walk, FilterPosition& position,
                                                                  std::uint64_t n);
    static std::vector<network::filter::FilterRange> walk_backward(FilterWalk& walk, FilterPosition& position,
                                                                   std::uint64_t n);

    std::unique_ptr<Members> members_;
    // A thread number survives fork() in the child: the process is recorded too.
    pid_t owner_process_;
    std::uint64_t owner_thread_;
    bool releases_gil_;
    // Set while search_in_memory_advance waits: the searches' callbacks run then.
    bool advancing_ = false;
};

}  // namespace tormo::python
