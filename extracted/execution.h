#pragma once
// Positions in a recorded run: a point (sequence and instruction) and a range of
// sequences or of instructions.

#include <compare>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

namespace tormo::extracted {

// The run that the two-number constructors designate.
inline constexpr const char main_run_name[] = "Execution run";

struct execution_point {
    // The root sequence identifier: a point that designates no sequence.
    static constexpr std::uint64_t invalid_sequence = ~std::uint64_t{0};

    std::string run_name;
    std::uint64_t sequence_identifier = invalid_sequence;
    std::int32_t instruction_index = 0;

    execution_point() = default;
    execution_point(std::uint64_t sequence_identifier, std::int32_t instruction_index)
        : run_name(main_run_name), sequence_identifier(sequence_identifier), instruction_index(instruction_index) {}
    execution_point(std::string run_name, std::uint64_t sequence_identifier, std::int32_t instruction_index)
        : run_name(std::move(run_name)),
          sequence_identifier(sequence_identifier),
          instruction_index(instruction_index) {}

    static auto wire(auto& self) { return std::tie(self.run_name, self.sequence_identifier, self.instruction_index); }

    bool valid() const { return sequence_identifier != invalid_sequence; }

    // By run name as bytes, then sequence (unsigned), then instruction (signed).
    friend bool operator==(const execution_point&, const execution_point&) = default;
    friend auto operator<=>(const execution_point&, const execution_point&) = default;
};

// A range counting instructions from instruction_index when that is 0 or more, or
// whole sequences from sequence_identifier when it is negative (-1 by convention).
struct execution_range {
    std::string run_name;
    std::uint64_t sequence_identifier = 0;
    std::int32_t instruction_index = 0;
    std::uint64_t range = 0;

    execution_range() = default;
    // Sequence-based range of the main run.
    execution_range(std::uint64_t sequence_identifier, std::uint64_t range)
        : execution_range(main_run_name, sequence_identifier, range, -1) {}
    execution_range(std::uint64_t sequence_identifier, std::uint64_t range, std::int32_t instruction_index)
        : execution_range(main_run_name, sequence_identifier, range, instruction_index) {}
    execution_range(std::string run_name, std::uint64_t sequence_identifier, std::uint64_t range,
                    std::int32_t instruction_index)
        : run_name(std::move(run_name)),
          sequence_identifier(sequence_identifier),
          instruction_index(instruction_index),
          range(range) {}

    static auto wire(auto& self) {
        return std::tie(self.run_name, self.sequence_identifier, self.instruction_index, self.range);
    }

    bool valid() const { return sequence_identifier != execution_point::invalid_sequence; }
    execution_point begin() const { return {run_name, sequence_identifier, instruction_index}; }
    // The point just past the range: the next sequence for a sequence-based range, the
    // next instruction for an instruction-based one.
    execution_point end() const;

    friend bool operator==(const execution_range&, const execution_range&) = default;
};

}  // namespace tormo::extracted
