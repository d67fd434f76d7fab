#pragma once
// The most bytes some code holds allocated at once, counted by the allocator hooks of the
// sanitizers (every library of a fuzz build has them): what it allocates, less what it frees.
// One count at a time, on the thread that allocates.

#include <cstddef>

namespace tormo::fuzz {

class PeakBytes {
public:
    // Counts from now until destruction. Past `limit` bytes held, a count made with
    // abort_past_limit prints the stack of the allocation that goes past and aborts: the
    // stack shows what multiplies. Any other count only records its peak.
    PeakBytes(std::size_t limit, bool abort_past_limit);
    PeakBytes(const PeakBytes&) = delete;
    PeakBytes& operator=(const PeakBytes&) = delete;
    ~PeakBytes();

    std::size_t peak() const;
};

}  // namespace tormo::fuzz
