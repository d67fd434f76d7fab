// Filter queries: the ranges of contexts that pass a process and ring filter, walked
// through a window of contexts, forwards or backwards, a batch at a time.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include <boost/python/args.hpp>

#include "capnp/client/src/filter.h"
#include "python/connection/feature_guard.h"
#include "python/connection/registration.h"
#include "python/connection/table_stream.h"

namespace tormo::python {

using network::filter::FilteredProcess;
using network::filter::FilterRange;
using network::filter::ProcessFilterPolicy;
using network::filter::RingFilterPolicy;

namespace {

// Room reserved up front: a huge count must not reserve what the walk will never fill.
constexpr std::uint64_t reserved_ranges = 64;

// The first context past `context`; the last context of the 64-bit space has none, and
// stands for itself so that a window reaching it does not wrap to 0.
std::uint64_t one_past(std::uint64_t context) {
    return context == std::numeric_limits<std::uint64_t>::max() ? context : context + 1;
}

bool contains(const std::optional<FilterRange>& range, std::uint64_t context) {
    return range && range->begin <= context && context < range->end;
}

bool same_process(const extracted::Process& given, const FilteredProcess::Process& listed) {
    return given.pid == listed.pid && given.ppid == listed.ppid && given.asid == listed.asid &&
           given.name == listed.name;
}

}  // namespace

std::uint64_t TormoConnection::filter_query(const std::vector<extracted::Process>& process_policies,
                                            RingFilterPolicy ring_policy, std::uint64_t from, std::uint64_t to) {
    auto view = connected_client("Attempt to get filter service on disconnected client").default_filter_view();
    if (!view) throw std::runtime_error(feature_absent::ossi_range);
    auto policies = view->process_policies();
    for (auto& entry : policies) {
        const bool shown =
            std::any_of(process_policies.begin(), process_policies.end(),
                        [&](const extracted::Process& given) { return same_process(given, entry.process); });
        entry.policy = shown ? ProcessFilterPolicy::Shown : ProcessFilterPolicy::Hidden;
    }
    view->filter_by_process(policies);
    view->filter_by_ring(ring_policy);
    return members_->filter_queries.store(FilterWalk{view->query(), from, to, FilterPosition{from}});
}

// The walk runs on a copy of the query's position, committed only when every request of
// the call succeeded: a failed call is made again whole by the next one.
std::vector<FilterRange> TormoConnection::filter_query_next_n(std::uint64_t handle, std::uint64_t n) {
    auto& walk = members_->filter_queries.use(handle);
    if (n == 0) throw std::runtime_error("`n` argument must be > 0");
    if (!walk.position.more) {
        members_->filter_queries.release(handle);
        return {};
    }
    FilterPosition position = walk.position;
    auto ranges = walk.from <= walk.to ? walk_forward(walk, position, n) : walk_backward(walk, position, n);
    walk.position = position;
    // A call that found nothing more ends the query at once: a script that stops at the
    // first empty list leaves no slot behind.
    if (ranges.empty()) members_->filter_queries.release(handle);
    return ranges;
}

// Forwards the cursor is the last context of the last range given. A range that does not
// lie after the cursor would walk in place: it ends the walk.
std::vector<FilterRange> TormoConnection::walk_forward(FilterWalk& walk, FilterPosition& position, std::uint64_t n) {
    std::vector<FilterRange> ranges;
    ranges.reserve(std::min(n, reserved_ranges));
    // A range that ends at `to` or before leaves room for one that starts at `to`.
    auto take = [&](FilterRange range) {
        if (range.end <= walk.to) {
            ranges.push_back(range);
            position.cursor = range.end - 1;
            return true;
        }
        ranges.push_back({range.begin, std::min(range.end, one_past(walk.to))});
        position.more = false;
        return false;
    };
    if (!position.started) {
        position.started = true;
        const auto first = walk.query.range(walk.from);
        if (contains(first, walk.from) && !take({walk.from, first->end})) return ranges;
    }
    while (ranges.size() < n) {
        const auto next = walk.query.next_range(position.cursor);
        if (!next || next->begin > walk.to || next->begin <= position.cursor || next->end <= next->begin) {
            position.more = false;
            break;
        }
        if (!take(*next)) break;
    }
    return ranges;
}

// Backwards the cursor is the first context of the last range given; a range that does not
// end at or before it ends the walk.
std::vector<FilterRange> TormoConnection::walk_backward(FilterWalk& walk, FilterPosition& position, std::uint64_t n) {
    std::vector<FilterRange> ranges;
    ranges.reserve(std::min(n, reserved_ranges));
    auto take = [&](FilterRange range) {
        if (range.begin > walk.to) {
            ranges.push_back(range);
            position.cursor = range.begin;
            return true;
        }
        ranges.push_back({walk.to, range.end});
        position.more = false;
        return false;
    };
    if (!position.started) {
        position.started = true;
        const auto first = walk.query.range(walk.from);
        if (contains(first, walk.from) && !take({first->begin, one_past(walk.from)})) return ranges;
    }
    while (ranges.size() < n) {
        const auto previous = walk.query.previous_range(position.cursor);
        if (!previous || previous->end <= walk.to || previous->end > position.cursor ||
            previous->end <= previous->begin) {
            position.more = false;
            break;
        }
        if (!take(*previous)) break;
    }
    return ranges;
}

void TormoConnection::filter_query_cancel(std::uint64_t handle) { members_->filter_queries.release(handle); }

void register_filter(ConnectionClass& cls) {
    defun(cls, "filter_query",
          "Get a filter query corresponding to the given process and ring policies.\n\n"
          "@param process_policies: the process policies that the filter should match.\n"
          "@param ring_policy: the ring policies that the filter should match.\n"
          "@param from: the first context included in the return filter ranges.\n"
          "@param to: the last context included in the return filter ranges.\n"
          "@return: A handle to use in filter_query_* functions.\n",
          &TormoConnection::filter_query);
    defun(cls, "filter_query_next_n",
          "Get the N next ranges matching the process and ring policies.\n\n"
          "@param handle: the query handle.\n"
          "@param N: the maximum number of ranges to fetch.\n"
          "@return: A vector of filter range",
          &TormoConnection::filter_query_next_n);
    defun(cls, "filter_query_cancel", "Cancels a running filter query. \n\n", &TormoConnection::filter_query_cancel);
    // A filter query knows its end only at the fetch after its last range, which finds
    // nothing and frees the handle.
    def_table_stream<std::vector<FilterRange>, std::uint64_t, std::uint64_t>(
        cls, "filter_query_stream",
        "Read a filter query as an Arrow stream of its ranges, one page per batch, each page asked of\n"
        "the server when the reader pulls it. The end of the query frees its handle.\n\n"
        "@param handle: the query handle.\n"
        "@param page_size: the maximum number of ranges of a batch.\n"
        "@return: A TableStream: pyarrow.RecordBatchReader.from_stream, polars.from_arrow and DuckDB read it "
        "(on this thread).\n",
        [](TormoConnection&, std::uint64_t handle, std::uint64_t page_size) {
            table_streams::check_page_size(page_size);
            return [handle, page_size](TormoConnection& connection) -> std::optional<std::vector<FilterRange>> {
                auto page = connection.filter_query_next_n(handle, page_size);
                if (page.empty()) return std::nullopt;
                return page;
            };
        },
        (boost::python::arg("handle"), boost::python::arg("page_size")));
}

}  // namespace tormo::python
