#pragma once
// What the client sends to start a taint analysis and to ask for its results: the
// register slices and memory ranges of each marker, the transitions to cover, the
// direction of propagation, and the constraints of a query for results.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "arch/register.h"
#include "extracted/address.h"
#include "util/codec.h"

namespace tormo::extracted {

enum class PropagationDirection : std::uint8_t {
    forward = 0,
    backward = 1,
    error = 2,  // no direction chosen yet; sent as it is
};

enum class ResultGranularity : std::uint8_t {
    instruction = 0,
    block = 1,
    range = 2,
};

enum class TaintResultOrder : std::uint8_t {
    taint_order = 0,
    reverse_taint_order = 1,
    forward = 2,
    backward = 3,
};

// A register, or a byte range of one. Keys the register maps of taint results.
struct RegisterSlice {
    arch::Register reg{0};
    std::optional<Range<std::uint8_t>> slice;  // absent: no byte range given

    static auto wire(auto& self) { return std::tie(self.reg, self.slice); }

    // The slice is read before the register id is looked up, so an unknown id fails
    // with the slice already stored and reg as it was.
    template <class Reader>
    void deserialize(Reader& in) {
        std::uint64_t id = 0;
        util::deserialize(in, id);
        util::deserialize(in, slice);
        reg = arch::Description::register_from_id(id);
    }

    // By register id; within one register the slices with a byte range come first (by
    // begin, then end) and the slice without one last, the reverse of std::optional's
    // own order. Two slices of one register without a range are equivalent.
    bool operator<(const RegisterSlice& other) const {
        if (reg != other.reg) return reg.id() < other.reg.id();
        if (!slice) return false;
        if (!other.slice) return true;
        return *slice < *other.slice;
    }
    bool operator==(const RegisterSlice& other) const { return reg == other.reg && slice == other.slice; }
};

// What one marker taints.
struct TaintedData {
    std::vector<RegisterSlice> tainted_registers;
    std::vector<Range<std::uint64_t>> tainted_memories;  // physical offsets

    static auto wire(auto& self) { return std::tie(self.tainted_registers, self.tainted_memories); }
};

struct TaintBuilder {
    Range<std::uint64_t> tainted_range;  // of transitions
    PropagationDirection propagation_direction = PropagationDirection::error;
    std::map<std::string, TaintedData> tainted_data;  // by marker name
    ResultGranularity result_granularity = ResultGranularity::instruction;

    static auto wire(auto& self) {
        return std::tie(self.tainted_range, self.propagation_direction, self.tainted_data, self.result_granularity);
    }
};

// Sent as the caller built it: nothing is checked or filled in.
struct TaintQuery {
    enum class Type : std::uint8_t {
        state = 0,
        change = 1,
        warning = 2,
        slice = 3,
    };

    Type type = Type::state;
    std::optional<Range<std::uint64_t>> range;          // of state or transition identifiers
    std::optional<std::uint64_t> resume_at;             // state or transition to resume at
    std::optional<std::uint64_t> take_n;                // largest number of results
    std::optional<std::vector<std::uint64_t>> markers;  // marker identifiers
    std::optional<TaintedData> tainted_date;            // only results for this data
    TaintResultOrder order = TaintResultOrder::taint_order;

    static auto wire(auto& self) {
        return std::tie(self.type, self.range, self.resume_at, self.take_n, self.markers, self.tainted_date,
                        self.order);
    }
};

}  // namespace tormo::extracted
