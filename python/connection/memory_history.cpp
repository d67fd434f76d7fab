// Memory-history methods: the connection's view, narrowed and ordered in place, and the
// queries taken from it, read in batches through their handles.
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <boost/python/args.hpp>

#include "capnp/client/src/memory_history.h"
#include "python/connection/feature_guard.h"
#include "python/connection/registration.h"
#include "python/connection/table_stream.h"

namespace tormo::python {

namespace bp = boost::python;

using network::memhist::MemoryAccess;
using network::memhist::MemoryHistoryView;
using network::memhist::Order;

// The reference points into the connection's optional, which memory_history_reset assigns anew, so
// take it afresh for each use instead of keeping it across calls.
MemoryHistoryView& TormoConnection::memory_history_view() {
    return require_feature(members_->memory_history_view, feature_absent::memory_history);
}

// Changes the one view that the connection holds, so the filter stays in force for queries taken
// later, until memory_history_reset. The range is half open: 100 and 200 keep transitions 100 to
// 199.
void TormoConnection::memory_history_filter_by_transition(std::uint64_t begin, std::uint64_t end) {
    memory_history_view().filterByTransition(begin, end);
}

void TormoConnection::memory_history_filter_by_physical_address(std::uint64_t begin, std::uint64_t end) {
    memory_history_view().filterByPhysicalAddress(begin, end);
}

void TormoConnection::memory_history_filter_by_operation(bool read, bool write, bool execute) {
    memory_history_view().filterByOperation(read, write, execute);
}

void TormoConnection::memory_history_order_by_transition(Order order) {
    memory_history_view().orderByTransition(order);
}

// A server without the feature now leaves the connection without a view.
void TormoConnection::memory_history_reset() {
    // The new view is obtained before the assignment takes place, so if getting it throws, the old
    // view stays with its filters and order.
    members_->memory_history_view =
        connected_client("Attempt to get memory history service on disconnected client").memory_history_view();
    // Called for its check alone: if the server gave no view, the reset itself fails with the
    // feature's text, not some later filter or query.
    memory_history_view();
}

std::uint64_t TormoConnection::memory_history_query_impl() {
    // The view is checked and the query made before a slot is taken, so a failure there uses up no
    // handle. The handle is a slot index and is given out again after a release, so an old handle
    // kept by a script can come to designate a newer query.
    return members_->memory_history_queries.store(memory_history_view().query());
}

// The client asks in bounded batches and stops at the first short one, so a huge count
// costs what the server holds, not what was asked. A call that fails leaves the query in
// its slot with what it had fetched, which the next call delivers first.
std::vector<MemoryAccess> TormoConnection::memory_history_query_next_n(std::uint64_t handle, std::uint64_t n) {
    // use throws for a handle that is unknown or already released. If next_n throws, the release
    // below is not reached.
    auto accesses = members_->memory_history_queries.use(handle).next_n(n);
    // A short batch means the end. With 250 accesses and n = 100, the calls give 100, 100 and 50,
    // and the third frees the slot; with 200, the third gives an empty list and frees it. A
    // further call with that handle then throws. An n of 0 never releases, as no size is below 0.
    if (accesses.size() < n) members_->memory_history_queries.release(handle);
    return accesses;
}

// Cancelling a query that has finished or was already cancelled does nothing, unless its slot now
// holds a newer query, which would then be the one destroyed.
void TormoConnection::memory_history_query_cancel(std::uint64_t handle) {
    members_->memory_history_queries.release(handle);
}

void register_memory_history(ConnectionClass& cls) {
    defun(cls, "memory_history_view_filter_by_transition",
          "Filter the current memory history view by a transition range. \n\n"
          "@param begin: first transition in the range.\n"
          "@param end: first transition not in the range.",
          &TormoConnection::memory_history_filter_by_transition);
    defun(cls, "memory_history_view_filter_by_physical_address",
          "Filter the current memory history view by a physical range. \n\n"
          "@param begin: first address in the range.\n"
          "@param end: first address not in the range.",
          &TormoConnection::memory_history_filter_by_physical_address);
    defun(cls, "memory_history_view_filter_by_operation",
          "Filter the current memory history view by operations. \n\n"
          "@param read: keep read accesses.\n"
          "@param write: keep write accesses.\n"
          "@param execute: keep execute accesses.\n",
          &TormoConnection::memory_history_filter_by_operation);
    defun(cls, "memory_history_view_order_by_transition",
          "Order the current memory history view by a transition. \n\n"
          "@param order: the order.\n",
          &TormoConnection::memory_history_order_by_transition);
    defun(cls, "memory_history_view_reset",
          "Reset the current memory history view to remove all filters/order prevously applied",
          &TormoConnection::memory_history_reset);
    defun(cls, "memory_history_view_query",
          "Get the query corresponding to the current memory view\n\n"
          "@returns: A handle to use in memory_history_query_next_n\n",
          &TormoConnection::memory_history_query_impl);
    defun(cls, "memory_history_query_next_n",
          "Get the N next accesses\n\n"
          "@param N: the maximum number of accesses to fetch.\n\n"
          "@returns: A vector of at most N accesses.",
          &TormoConnection::memory_history_query_next_n);
    defun(cls, "memory_history_query_cancel", "Cancels a running memory history query. \n\n",
          &TormoConnection::memory_history_query_cancel);
    // The stream and memory_history_query_next_n draw on the same stored query, so accesses read
    // through one are not delivered again by the other.
    def_table_stream<std::vector<MemoryAccess>, std::uint64_t, std::uint64_t>(
        cls, "memory_history_query_stream",
        "Read a memory history query as an Arrow stream of its accesses, one page per batch, each page\n"
        "asked of the server when the reader pulls it. The end of the query frees its handle.\n\n"
        "@param handle: A handle returned by memory_history_view_query.\n"
        "@param page_size: the maximum number of accesses of a batch.\n\n"
        "@returns: A TableStream: pyarrow.RecordBatchReader.from_stream, polars.from_arrow and DuckDB read it (on this thread).\n",
        [](TormoConnection&, std::uint64_t handle, std::uint64_t page_size) {
            // The end is a page shorter than page_size, the same sign on which
            // memory_history_query_next_n frees the handle. Asking once more until an empty page
            // came, as the filter stream does, would throw on the freed handle.
            return table_streams::until_short_page(
                [](TormoConnection& connection, std::uint64_t query, std::uint64_t n) {
                    // Goes through the method rather than the handle table so that the last page
                    // also releases the query.
                    return connection.memory_history_query_next_n(query, n);
                },
                handle, page_size);
        },
        (bp::arg("handle"), bp::arg("page_size")));
}

}  // namespace tormo::python
