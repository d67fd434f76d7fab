#pragma once
// What the server answers about a taint analysis: which markers taint which data at a
// state, what changed at a transition, how far the analysis has come, and the warnings
// it raised. Marker sets keep the order in which they were received.

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "extracted/address.h"
#include "extracted/taint_request.h"
#include "extracted/taint_warning.h"

namespace tormo::extracted {

struct TaintMap {
    std::map<RegisterSlice, std::vector<std::uint64_t>> tainted_registers;
    std::map<Range<std::uint64_t>, std::vector<std::uint64_t>> tainted_memories;  // physical ranges

    static auto wire(auto& self) { return std::tie(self.tainted_registers, self.tainted_memories); }

    friend bool operator==(const TaintMap&, const TaintMap&) = default;
};

struct TaintState {
    std::uint64_t state_id = 0;
    TaintMap taint_map;

    static auto wire(auto& self) { return std::tie(self.state_id, self.taint_map); }

    friend bool operator==(const TaintState&, const TaintState&) = default;
};

// The difference between two taint maps.
struct TaintDiff {
    // What changed for one register slice or memory range.
    struct Value {
        std::vector<std::uint64_t> gained_markers;
        std::vector<std::uint64_t> lost_markers;

        static auto wire(auto& self) { return std::tie(self.gained_markers, self.lost_markers); }

        friend bool operator==(const Value&, const Value&) = default;
    };

    std::map<RegisterSlice, Value> tainted_register_changes;
    std::map<Range<std::uint64_t>, Value> tainted_memory_changes;

    static auto wire(auto& self) { return std::tie(self.tainted_register_changes, self.tainted_memory_changes); }

    friend bool operator==(const TaintDiff&, const TaintDiff&) = default;
};

struct TaintChange {
    std::uint64_t transition_id = 0;
    TaintDiff taint_diff;

    static auto wire(auto& self) { return std::tie(self.transition_id, self.taint_diff); }

    friend bool operator==(const TaintChange&, const TaintChange&) = default;
};

struct TaintProgress {
    enum class Status : std::uint8_t {
        not_started = 0,
        running = 1,
        canceled = 2,
        finished = 3,
    };

    Status status = Status::not_started;
    std::uint64_t last_known_state = 0;

    static auto wire(auto& self) { return std::tie(self.status, self.last_known_state); }
};

// The warnings raised in a range of transitions.
struct TaintWarningState {
    Range<std::uint64_t> range;
    std::vector<taint::TaintWarning> warnings;  // in the order received

    static auto wire(auto& self) { return std::tie(self.range, self.warnings); }

    friend bool operator==(const TaintWarningState&, const TaintWarningState&) = default;
};

}  // namespace tormo::extracted
