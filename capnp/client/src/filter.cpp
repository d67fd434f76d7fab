/*
 * Turns calls on a filter view or query into RPC requests, and the answers into plain C++ values.
 * An operation takes the body behind its handle, builds a request on the body's capability, waits
 * for the answer on the connection's wait scope and converts or adopts what came back. The two
 * filter calls put the answered capability in the view's body, so filters accumulate: a ring
 * filter set after a process filter is asked of the view already narrowed by process. A query gets
 * a body of its own on the same connection, so filtering the view again leaves it holding the same
 * capability.
 */
#include "capnp/client/src/filter.h"

#include <stdexcept>
#include <utility>

#include "capnp/client/src/answer_conversions.h"
#include "capnp/client/src/filter_impl.h"
#include "capnp/client/src/wait.h"
#include "capnp/client/src/wire.h"

namespace tormo::network::filter {

namespace {

using WireRing = gen::filter::RingFilterPolicy;
using WireEntry = gen::filter::ProcessFilterPolicyList::Entry;

}  // namespace

// Compares the number before converting, because a wire enum can carry a value that its schema
// does not list: 2 gives R0Only, 3 throws.
RingFilterPolicy unpack_ring(WireRing ring) {
    const auto value = static_cast<std::uint16_t>(ring);
    if (value > static_cast<std::uint16_t>(RingFilterPolicy::R0Only)) {
        throw MalformedAnswer("Unknown capnproto ring filter policy");
    }
    return static_cast<RingFilterPolicy>(value);
}

std::vector<FilteredProcess> unpack_policies(gen::filter::ProcessFilterPolicyList::Reader list) {
    return wire::convert_all<WireEntry>(list.getEntries(), [](WireEntry::Reader entry) {
        const auto process = entry.getProcess();
        // Filled by position: pid, ppid and asid share one type, so a swapped pair would still
        // compile.
        return FilteredProcess{entry.getId(),
                               {wire::text(process.getName()), process.getPid(), process.getPpid(), process.getAsid()},
                               entry.getPolicy() == gen::filter::ProcessFilterPolicy::SHOWN
                                   ? ProcessFilterPolicy::Shown
                                   : ProcessFilterPolicy::Hidden};
    });
}

// `none` is member 0: an absent range, `none`, a tag this client does not know, or `some`
// without its struct are all no range.
std::optional<FilterRange> unpack_range(gen::trace::MaybeContextRange::Reader range) {
    // Without the hasSome() test, a missing struct would read as one with default values, and the
    // caller would get a range instead of none.
    if (!range.isSome() || !range.hasSome()) return std::nullopt;
    const auto some = range.getSome();
    return FilterRange{some.getBegin(), some.getEnd()};
}

namespace {

template <class Body>
std::vector<FilteredProcess> process_policies_of(Body& body) {
    // The answer stays in a local because the list reader points into its message; the conversion
    // must finish before it goes.
    const auto answer = interruptible_wait(body.client().processPoliciesRequest().send(), body.wait_scope());
    return unpack_policies(answer.getProcessPolicies());
}

template <class Body>
RingFilterPolicy ring_policy_of(Body& body) {
    return unpack_ring(interruptible_wait(body.client().ringPolicyRequest().send(), body.wait_scope()).getRingPolicy());
}

// The caller builds the request, since the three range operations differ only in its generated
// type; the context id, the wait and the conversion are shared here.
template <class Request>
std::optional<FilterRange> range_of(impl::FilterQuery& body, Request request, std::uint64_t context_id) {
    request.setContextId(context_id);
    return unpack_range(interruptible_wait(request.send(), body.wait_scope()).getRange());
}

}  // namespace

FilterQuery::FilterQuery(std::unique_ptr<impl::FilterQuery> body) : impl_(std::move(body)) {}
FilterQuery::FilterQuery(FilterQuery&& other) noexcept = default;
FilterQuery& FilterQuery::operator=(FilterQuery&& other) noexcept = default;
FilterQuery::~FilterQuery() = default;

std::vector<FilteredProcess> FilterQuery::process_policies() { return process_policies_of(body_of(impl_)); }

RingFilterPolicy FilterQuery::ring_policy() { return ring_policy_of(body_of(impl_)); }

std::optional<FilterRange> FilterQuery::range(std::uint64_t context_id) {
    auto& body = body_of(impl_);
    return range_of(body, body.client().rangeRequest(), context_id);
}

std::optional<FilterRange> FilterQuery::next_range(std::uint64_t context_id) {
    auto& body = body_of(impl_);
    return range_of(body, body.client().nextRangeRequest(), context_id);
}

std::optional<FilterRange> FilterQuery::previous_range(std::uint64_t context_id) {
    auto& body = body_of(impl_);
    return range_of(body, body.client().previousRangeRequest(), context_id);
}

FilterView::FilterView(std::unique_ptr<impl::FilterView> body) : impl_(std::move(body)) {}
FilterView::FilterView(FilterView&& other) noexcept = default;
FilterView& FilterView::operator=(FilterView&& other) noexcept = default;
FilterView::~FilterView() = default;

FilterView& FilterView::filter_by_process(const std::vector<FilteredProcess>& processes) {
    auto& body = body_of(impl_);
    auto request = body.client().filterByProcessRequest();
    // A Cap'n Proto list gets its length when it is initialised and cannot grow, so the count is
    // fixed before the loop, which checks each index against it.
    auto entries = request.initProcesses().initEntries(static_cast<unsigned int>(processes.size()));
    unsigned int index = 0;
    for (const auto& filtered : processes) {
        if (index >= entries.size()) {
            throw std::runtime_error(
                "Computed process policy count inconsistent with actual number of process policies");
        }
        auto entry = entries[index++];
        entry.setId(filtered.id);
        auto process = entry.initProcess();
        process.setName(wire::text_of(filtered.process.name));
        process.setPid(filtered.process.pid);
        process.setPpid(filtered.process.ppid);
        process.setAsid(filtered.process.asid);
        // The fallback differs from the one used in reading: an out-of-range policy such as 7 is
        // sent as SHOWN, while an unknown wire value is read as Hidden.
        entry.setPolicy(filtered.policy == ProcessFilterPolicy::Hidden ? gen::filter::ProcessFilterPolicy::HIDDEN
                                                                       : gen::filter::ProcessFilterPolicy::SHOWN);
    }
    // Waits for the answer before replacing the capability, so that a failed request throws while
    // the body still holds the previous view.
    auto answer = interruptible_wait(request.send(), body.wait_scope());
    body.replace(answer.getFilteredView());
    return *this;
}

FilterView& FilterView::filter_by_ring(const RingFilterPolicy& policy) {
    // Checked at full width, before the cast to the 16-bit wire enum: 65537 would otherwise be cut
    // to 1 and pass for R3Only.
    const auto value = static_cast<std::uint32_t>(policy);
    if (value > static_cast<std::uint32_t>(RingFilterPolicy::R0Only)) {
        throw std::runtime_error("Unknown ring filter policy");
    }
    auto& body = body_of(impl_);
    auto request = body.client().filterByRingRequest();
    request.setRing(static_cast<WireRing>(value));
    auto answer = interruptible_wait(request.send(), body.wait_scope());
    body.replace(answer.getFilteredView());
    return *this;
}

std::vector<FilteredProcess> FilterView::process_policies() { return process_policies_of(body_of(impl_)); }

RingFilterPolicy FilterView::ring_policy() { return ring_policy_of(body_of(impl_)); }

FilterQuery FilterView::query() {
    auto& body = body_of(impl_);
    auto answer = interruptible_wait(body.client().queryRequest().send(), body.wait_scope());
    return FilterQuery(body.derive<impl::FilterQuery>(answer.getQuery()));
}

}  // namespace tormo::network::filter
