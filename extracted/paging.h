#pragma once
// Queries answered page by page: how many results to take and where to start, and one
// page of results with the key that resumes after it.

#include <cstdint>
#include <tuple>
#include <vector>

namespace tormo::extracted {

enum class QueryDirection : std::uint8_t {
    Ascending = 0,
    Descending = 1,
};

template <class Key>
struct PartialQuery {
    std::uint64_t take = 0;
    Key starting_key;
    QueryDirection direction = QueryDirection::Ascending;

    static auto wire(auto& self) { return std::tie(self.take, self.starting_key, self.direction); }
};

template <class T, class Key>
struct PartialResult {
    std::vector<T> results;
    Key resume_key;  // the starting key of the next page

    static auto wire(auto& self) { return std::tie(self.results, self.resume_key); }
};

}  // namespace tormo::extracted
