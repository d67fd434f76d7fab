#pragma once
// The sequence search: a request made of criteria and limits, a result made of the
// matching transitions and the part of the range left unsearched, and the events of a
// scenario.

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "extracted/execution.h"

namespace tormo::extracted {

struct search_item {
    std::uint64_t transition_id = ~std::uint64_t{0};
    std::uint64_t pc = 0;
    std::uint64_t asid = 0;  // address-space identifier

    static auto wire(auto& self) { return std::tie(self.transition_id, self.pc, self.asid); }

    // A match is its transition.
    friend bool operator==(const search_item& a, const search_item& b) { return a.transition_id == b.transition_id; }
};

struct search_result {
    std::vector<search_item> content;
    execution_range remaining_range;  // left unsearched because a limit was reached

    static auto wire(auto& self) { return std::tie(self.content, self.remaining_range); }
};

enum class criterion_type : std::uint8_t {
    symbol = 0,
    binary = 1,
    address = 2,
};

enum class criterion_effect : std::uint8_t {
    match = 0,
    invert_match = 1,
};

enum class criterion_accuracy : std::uint8_t {
    exact = 0,
    contains = 1,
    regexp = 2,
};

// Which members mean something depends on type, but all of them always travel.
struct criterion {
    criterion_type type = criterion_type::symbol;
    criterion_effect effect = criterion_effect::match;
    std::string pattern;                                      // symbol and binary
    criterion_accuracy accuracy = criterion_accuracy::exact;  // symbol and binary
    bool case_sensitive = false;                              // symbol and binary
    std::uint64_t address = 0;                                // address

    // The pattern travels last.
    static auto wire(auto& self) {
        return std::tie(self.type, self.effect, self.accuracy, self.case_sensitive, self.address, self.pattern);
    }

    // Compares what the type gives a meaning to; a criterion of any other type equals
    // nothing, itself included.
    friend bool operator==(const criterion& a, const criterion& b);
};

struct search_request {
    std::vector<criterion> criteria;
    bool need_all = true;             // every criterion must match; false: any one suffices
    bool extra_flag = true;           // carried, never exposed
    std::uint32_t max_results = 0;    // 0: no limit
    std::uint64_t max_sequences = 0;  // 0: no limit; applies within the searched range

    search_request() = default;
    search_request(std::vector<criterion> criteria, bool need_all)
        : criteria(std::move(criteria)), need_all(need_all) {}
    explicit search_request(const criterion& only) : criteria{only} {}

    static auto wire(auto& self) {
        return std::tie(self.need_all, self.criteria, self.extra_flag, self.max_results, self.max_sequences);
    }
};

// One event of a scenario, built and read on the Python side only.
struct scenario_item {
    execution_point validation_point;  // where the event was validated, when known
    std::uint64_t index = 0;           // in the scenario
    std::uint64_t tsc = 0;
    std::string content;

    // An event is its index.
    friend bool operator==(const scenario_item& a, const scenario_item& b) { return a.index == b.index; }
};

}  // namespace tormo::extracted
