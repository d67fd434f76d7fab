#pragma once
// Strings accessed during the recorded execution: the queries that find them, page by
// page, and the accesses to one string.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "extracted/address.h"
#include "extracted/ossi.h"
#include "extracted/paging.h"

namespace tormo::extracted {

struct StringsResumeKey {
    bool valid = false;
    std::uint64_t transition_id = 0;  // first transition to search, included
    std::uint64_t row_id = 0;         // the server's row to start from, included

    static auto wire(auto& self) { return std::tie(self.valid, self.transition_id, self.row_id); }
};

// Strings containing pattern, ignoring case. The pattern travels before the query.
struct StringsContainQuery : PartialQuery<StringsResumeKey> {
    std::string pattern;

    StringsContainQuery() = default;
    StringsContainQuery(const std::string& pattern, std::uint64_t take, const StringsResumeKey& key = {})
        : PartialQuery{take, key, QueryDirection::Descending}, pattern(pattern) {}

    static auto wire(auto& self) { return std::tuple_cat(std::tie(self.pattern), PartialQuery::wire(self)); }
};

// Strings accessed in range (begin included, end excluded). The range travels before
// the query.
struct StringsRangeQuery : PartialQuery<StringsResumeKey> {
    TransitionRange range;

    StringsRangeQuery() = default;
    // Unlike the contain query's, the key made here is valid.
    StringsRangeQuery(const TransitionRange& range, std::uint64_t take)
        : StringsRangeQuery(range, take, StringsResumeKey{true, 0, 0}) {}
    StringsRangeQuery(const TransitionRange& range, std::uint64_t take, const StringsResumeKey& key)
        : PartialQuery{take, key, QueryDirection::Descending}, range(range) {}

    static auto wire(auto& self) { return std::tuple_cat(std::tie(self.range), PartialQuery::wire(self)); }
};

struct String {
    std::uint64_t id = 0;  // the key of its history request
    std::string data;
    std::uint64_t first_access = 0;
    std::uint64_t last_access = 0;
    VirtualAddress address;  // linear address
    std::uint64_t size = 0;
    bool is_utf16 = false;  // else UTF-8

    static auto wire(auto& self) {
        return std::tie(self.id, self.data, self.first_access, self.last_access, self.address, self.size,
                        self.is_utf16);
    }

    friend bool operator==(const String&, const String&) = default;
};

// The accesses to one string: every list holds one element per access, in one order.
struct dereferenced_string_accesses {
    std::uint64_t unique_id = 0;
    std::vector<std::uint64_t> sequences;
    std::vector<std::uint64_t> access_values;  // carried as received
    std::vector<PhysicalAddress> physical_addresses;
    std::vector<VirtualAddress> linear_addresses;
    std::vector<std::uint64_t> sizes;
    std::vector<SymbolLocation> symbols;  // filled when the request asked for symbols
    std::vector<std::uint8_t> is_write;   // non-zero for a write

    static auto wire(auto& self) {
        return std::tie(self.unique_id, self.sequences, self.access_values, self.physical_addresses,
                        self.linear_addresses, self.sizes, self.symbols, self.is_write);
    }
};

}  // namespace tormo::extracted
