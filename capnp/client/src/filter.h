#pragma once
// Views of the trace filtered by process and by processor ring, and queries that give the
// ranges of contexts passing a view's filter.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tormo::network::filter {

// Contexts [begin, end) that pass a filter.
struct FilterRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;

    friend bool operator==(const FilterRange&, const FilterRange&) = default;
};

// Numbered like the wire enumeration.
enum class RingFilterPolicy : std::uint32_t { AllRings = 0, R3Only = 1, R0Only = 2 };

enum class ProcessFilterPolicy : std::uint32_t { Shown = 0, Hidden = 1 };

// One process of the trace, and whether its contexts pass the filter.
struct FilteredProcess {
    struct Process {
        std::string name;
        std::uint64_t pid = 0;
        std::uint64_t ppid = 0;
        std::uint64_t asid = 0;
    };

    std::uint64_t id = 0;
    Process process;
    ProcessFilterPolicy policy = ProcessFilterPolicy::Shown;
};

namespace impl {
class FilterView;
class FilterQuery;
}  // namespace impl

// Every operation of both classes waits for its answer directly: an RPC failure (a null
// capability included) reaches the caller as the RPC library's exception, and leaves a view
// as it was.

class FilterQuery {
public:
    explicit FilterQuery(std::unique_ptr<impl::FilterQuery> body);
    FilterQuery(FilterQuery&& other) noexcept;
    FilterQuery& operator=(FilterQuery&& other) noexcept;
    ~FilterQuery();

    std::vector<FilteredProcess> process_policies();
    RingFilterPolicy ring_policy();
    // The range that contains the context, the next one after it, the last one before it;
    // empty when there is none.
    std::optional<FilterRange> range(std::uint64_t context_id);
    std::optional<FilterRange> next_range(std::uint64_t context_id);
    std::optional<FilterRange> previous_range(std::uint64_t context_id);

private:
    std::unique_ptr<impl::FilterQuery> impl_;
};

class FilterView {
public:
    explicit FilterView(std::unique_ptr<impl::FilterView> body);
    FilterView(FilterView&& other) noexcept;
    FilterView& operator=(FilterView&& other) noexcept;
    ~FilterView();

    // Narrow this view in place to the server's filtered view, and return it. A policy other
    // than Hidden is sent as shown.
    FilterView& filter_by_process(const std::vector<FilteredProcess>& processes);
    // Throws "Unknown ring filter policy" for a value outside the enumeration, sending nothing.
    FilterView& filter_by_ring(const RingFilterPolicy& policy);
    // A policy other than shown on the wire reads as Hidden.
    std::vector<FilteredProcess> process_policies();
    // Throws "Unknown capnproto ring filter policy" for a value this client does not know.
    RingFilterPolicy ring_policy();
    // The query's capability is not tested: a null one fails at its first request.
    FilterQuery query();

private:
    std::unique_ptr<impl::FilterView> impl_;
};

}  // namespace tormo::network::filter
