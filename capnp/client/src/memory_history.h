#pragma once
// The history of memory accesses: a view narrowed and ordered in place on the server, and
// queries that read it one access or a batch at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "extracted/address.h"

namespace tormo::network::memhist {

// Numbered like the wire enumeration.
enum class Order : std::uint32_t { unordered = 0, ascending = 1, descending = 2 };

struct MemoryAccess {
    // Numbered like the wire enumeration.
    enum class Operation : std::uint32_t { unknown = 0, read = 1, write = 2, execute = 3 };

    std::uint64_t row_id = 0;
    std::uint64_t transition = 0;
    std::uint64_t physical_address = 0;
    std::optional<extracted::VirtualAddress> virtual_address;
    std::uint64_t size = 0;
    Operation operation = Operation::unknown;
};

// An access is one row of the history: two are equal when their row ids are.
inline bool operator==(const MemoryAccess& a, const MemoryAccess& b) { return a.row_id == b.row_id; }

namespace impl {
class MemoryHistoryView;
class Query;
}  // namespace impl

// A cursor over the accesses of a view, as the view was when the query was made. Its
// requests wait directly: an RPC failure reaches the caller as the RPC library's exception.
class Query {
public:
    explicit Query(std::unique_ptr<impl::Query> body);
    Query(Query&& other) noexcept;
    Query& operator=(Query&& other) noexcept;
    ~Query();

    // The next access; empty at the end. What next_n kept comes first.
    std::optional<MemoryAccess> next();
    // At most n next accesses, in the server's order; fewer once the history is exhausted.
    // Asks in batches of at most 500000 accesses, a few batches in flight at once, and stops
    // asking at the first batch that comes back short, so a huge n costs no more than what
    // the server holds. A failed batch, or an exception that ends the wait, fails the call
    // but loses nothing the server answered: the accesses already received and the batches
    // still in flight are kept, and the next call delivers them first, in order. The failed
    // batch itself is given up.
    std::vector<MemoryAccess> next_n(std::uint64_t n);

private:
    std::unique_ptr<impl::Query> impl_;
};

// The narrowings and the ordering replace the view's capability with the server's answer,
// without waiting for it, and give the same view back: they reach the server as one pipeline
// with the next query, where a failure of any of them shows.
class MemoryHistoryView {
public:
    explicit MemoryHistoryView(std::unique_ptr<impl::MemoryHistoryView> body);
    MemoryHistoryView(MemoryHistoryView&& other) noexcept;
    MemoryHistoryView& operator=(MemoryHistoryView&& other) noexcept;
    ~MemoryHistoryView();

    // Ranges run from begin up to end, end excluded.
    MemoryHistoryView& filterByTransition(const std::uint64_t& begin, const std::uint64_t& end);
    MemoryHistoryView& filterByPhysicalAddress(const std::uint64_t& begin, const std::uint64_t& end);
    MemoryHistoryView& filterByOperation(bool read, bool write, bool execute);
    // An order outside the enumeration throws "Unexpected order"; nothing is sent then.
    MemoryHistoryView& orderByTransition(const Order& order);

    Query query();

private:
    std::unique_ptr<impl::MemoryHistoryView> impl_;
};

}  // namespace tormo::network::memhist
