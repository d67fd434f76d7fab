#pragma once
// A table of long-running server queries that Python designates by a handle: the index
// of the query's slot. Emptied slots stay in place and are handed out again, lowest first.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tormo::python {

// What a table says when it is full, when a handle lies past its slots, and when a
// handle's slot has been emptied (the query was cancelled or finished).
struct HandleTableMessages {
    const char* table_full;
    const char* not_found;
    const char* finished;
};

template <class Entry>
class HandleTable {
public:
    static constexpr std::size_t capacity = 2048;

    explicit HandleTable(const HandleTableMessages& messages) : messages_(messages) {}

    // Puts the entry in the lowest empty slot and gives its handle. A full table
    // destroys the entry (releasing its server-side query) and throws.
    std::uint64_t store(Entry entry) {
        for (std::size_t index = 0; index < slots_.size(); ++index) {
            if (!slots_[index]) {
                slots_[index].emplace(std::move(entry));
                return index;
            }
        }
        if (slots_.size() >= capacity) throw std::runtime_error(messages_.table_full);
        // A deque keeps the other entries where they are: an entry in use (a search
        // calling back into Python) survives a store made meanwhile.
        slots_.emplace_back(std::move(entry));
        return slots_.size() - 1;
    }

    // The live entry of a handle.
    Entry& use(std::uint64_t handle) {
        if (handle >= slots_.size()) throw std::runtime_error(messages_.not_found);
        auto& slot = slots_[static_cast<std::size_t>(handle)];
        if (!slot) throw std::runtime_error(messages_.finished);
        return *slot;
    }

    // The live entry of a handle, or null.
    Entry* find(std::uint64_t handle) noexcept {
        if (handle >= slots_.size()) return nullptr;
        auto& slot = slots_[static_cast<std::size_t>(handle)];
        return slot ? &*slot : nullptr;
    }

    // Destroys the entry of a live handle; any other handle is left alone. Used for a
    // cancel from Python and for a query that has delivered everything.
    void release(std::uint64_t handle) noexcept {
        if (handle < slots_.size()) slots_[static_cast<std::size_t>(handle)].reset();
    }

    // Destroys every entry and removes every slot.
    void clear() noexcept {
        for (auto& slot : slots_) slot.reset();
        slots_.clear();
    }

    std::size_t slot_count() const noexcept { return slots_.size(); }

private:
    HandleTableMessages messages_;
    std::deque<std::optional<Entry>> slots_;
};

// The four tables' texts.
inline constexpr HandleTableMessages search_request_messages{"Too many search requests running",
                                                             "Could not find search request",
                                                             "Could not find search request; did the search finish?"};
inline constexpr HandleTableMessages memory_history_query_messages{
    "Too many memory history query running", "Could not find the memory history query",
    "Could not find the memory history query; did the query finish?"};
inline constexpr HandleTableMessages filter_query_messages{"Too many filter queries running",
                                                           "Could not find the filter query",
                                                           "Could not find the filter query; did the query finish?"};
inline constexpr HandleTableMessages stack_events_iterator_messages{
    "Too many stack events iterators running", "Could not find the stack events iterator",
    "Could not find the stack events iterator; did the iterator finish?"};

}  // namespace tormo::python
