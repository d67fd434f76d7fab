#include "capnp/client/src/memory_history.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>

#include "capnp/client/src/answer_conversions.h"
#include "capnp/client/src/memory_history_impl.h"
#include "capnp/client/src/util.h"
#include "capnp/client/src/wait.h"
#include "capnp/client/src/wire.h"

namespace tormo::network::memhist {

namespace {

// The most accesses one nextN request asks for.
constexpr std::uint64_t batch_size = 500000;
// How many nextN requests are in flight at once: enough to keep the connection busy while
// a batch is converted, few enough that a huge count holds only a few answers at a time.
constexpr std::size_t batches_in_flight = 3;
// From how many accesses a batch is converted with the waits' lock given up (a Python
// thread's interpreter lock): a thousand take a few hundred microseconds, in which the other
// threads run; a few take less than giving the lock up and taking it back under contention.
constexpr std::size_t converted_without_lock = 256;

MemoryAccess::Operation unpack_operation(gen::memhist::MemoryAccess::Operation operation) {
    const auto value = static_cast<std::uint16_t>(operation);
    if (value > static_cast<std::uint16_t>(MemoryAccess::Operation::execute)) {
        throw MalformedAnswer("Unknown memory access operation");
    }
    return static_cast<MemoryAccess::Operation>(value);
}

}  // namespace

MemoryAccess unpack_memory_access(gen::memhist::MemoryAccess::Reader wire) {
    MemoryAccess access;
    access.row_id = wire.getRowid();
    access.transition = wire.getTransition();
    access.physical_address = wire.getPhysicalAddress();
    access.virtual_address = util::unpack_virtual_address(wire.getVirtualAddress());
    access.size = wire.getSize();
    access.operation = unpack_operation(wire.getOperation());
    return access;
}

Query::Query(std::unique_ptr<impl::Query> body) : impl_(std::move(body)) {}
Query::Query(Query&& other) noexcept = default;
Query& Query::operator=(Query&& other) noexcept = default;
Query::~Query() = default;

std::optional<MemoryAccess> Query::next() {
    auto& body = body_of(impl_);
    // What an earlier next_n left behind comes first.
    if (!body.kept.received.empty() || !body.kept.in_flight.empty()) {
        auto accesses = next_n(1);
        if (accesses.empty()) return std::nullopt;
        return accesses.front();
    }
    auto answer = interruptible_wait(body.client().nextRequest().send(), body.wait_scope());
    const auto access = answer.getAccess();
    if (access.isNone()) return std::nullopt;
    // Any tag but `none` is read as `some`.
    return unpack_memory_access(access.getSome());
}

// The server's cursor moves with every batch it answers, so nothing it answered is
// dropped: the accesses received and the batches in flight stay in the body whatever ends
// the call, and the next call delivers them first. Only a batch that failed, or whose
// answer cannot be read, is given up, with its failure.
std::vector<MemoryAccess> Query::next_n(std::uint64_t n) {
    auto& body = body_of(impl_);
    // A closed connection refuses the call even when something was kept.
    auto& scope = body.wait_scope();
    auto& received = body.kept.received;
    auto& in_flight = body.kept.in_flight;
    std::uint64_t covered = received.size();
    for (const auto& batch : in_flight) covered += batch.asked;
    std::uint64_t unasked = n > covered ? n - covered : 0;
    auto ask = [&] {
        while (unasked > 0 && in_flight.size() < batches_in_flight) {
            const std::uint64_t asked = std::min(unasked, batch_size);
            auto request = body.client().nextNRequest();
            request.setN(asked);
            in_flight.push_back({asked, KeptAnswer(request.send())});
            unasked -= asked;
        }
    };

    ask();
    // The answers are read in the order of their requests, whatever order they arrive in.
    while (received.size() < n && !in_flight.empty()) {
        interruptible_wait(in_flight.front().answer.arrival(), scope);
        auto batch = std::move(in_flight.front());
        in_flight.pop_front();
        const auto answer = batch.answer.take();
        const auto list = answer.getAccesses();
        if (list.size() > batch.asked) throw MalformedAnswer("Malformed answer: more memory accesses than asked");
        wire::check_carried<gen::memhist::MemoryAccess>(list);
        const auto before = received.size();
        try {
            wire::reserve_for(received, list.size());
            std::optional<LockGivenUp> released;
            if (list.size() >= converted_without_lock) released.emplace();
            for (const auto access : list) received.push_back(unpack_memory_access(access));
        } catch (...) {
            received.erase(received.begin() + static_cast<std::ptrdiff_t>(before), received.end());
            throw;
        }
        // A short batch: the history is exhausted; the batches after it come back empty.
        if (list.size() < batch.asked) {
            in_flight.clear();
            unasked = 0;
        }
        ask();
    }

    return body.kept.take_first(n);
}

MemoryHistoryView::MemoryHistoryView(std::unique_ptr<impl::MemoryHistoryView> body) : impl_(std::move(body)) {}
MemoryHistoryView::MemoryHistoryView(MemoryHistoryView&& other) noexcept = default;
MemoryHistoryView& MemoryHistoryView::operator=(MemoryHistoryView&& other) noexcept = default;
MemoryHistoryView::~MemoryHistoryView() = default;

MemoryHistoryView& MemoryHistoryView::filterByTransition(const std::uint64_t& begin, const std::uint64_t& end) {
    auto& body = body_of(impl_);
    body.replace(wire::with_range(body.client().filterByTransitionRequest(), begin, end).send().getFilteredView());
    return *this;
}

MemoryHistoryView& MemoryHistoryView::filterByPhysicalAddress(const std::uint64_t& begin, const std::uint64_t& end) {
    auto& body = body_of(impl_);
    body.replace(wire::with_range(body.client().filterByPhysicalAddressRequest(), begin, end).send().getFilteredView());
    return *this;
}

MemoryHistoryView& MemoryHistoryView::filterByOperation(bool read, bool write, bool execute) {
    auto& body = body_of(impl_);
    auto request = body.client().filterByOperationRequest();
    auto operations = request.initOperations();
    operations.setRead(read);
    operations.setWrite(write);
    operations.setExecute(execute);
    body.replace(request.send().getFilteredView());
    return *this;
}

MemoryHistoryView& MemoryHistoryView::orderByTransition(const Order& order) {
    auto& body = body_of(impl_);
    const auto value = static_cast<std::uint32_t>(order);
    if (value > static_cast<std::uint32_t>(Order::descending)) throw std::runtime_error("Unexpected order");
    auto request = body.client().orderByTransitionRequest();
    request.setOrder(static_cast<gen::memhist::Order>(value));
    body.replace(request.send().getOrderedView());
    return *this;
}

Query MemoryHistoryView::query() {
    auto& body = body_of(impl_);
    auto answer = interruptible_wait(body.client().queryRequest().send(), body.wait_scope());
    return Query(body.derive<impl::Query>(answer.getQuery()));
}

}  // namespace tormo::network::memhist
