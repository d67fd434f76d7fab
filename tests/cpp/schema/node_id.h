#pragma once
// The schema compiler's standard derivation of node ids, recomputed independently of it: the
// first 8 bytes of an MD5 digest, read most significant byte first, with the top bit set.

#include <cstdint>
#include <string_view>

namespace tormo::schema_test {

// A named declaration (interface, struct, enum, annotation) inside `parent_id`.
std::uint64_t named_node_id(std::uint64_t parent_id, std::string_view name);

// The implicit parameter (results = false) or result struct of a method.
std::uint64_t method_struct_id(std::uint64_t interface_id, std::uint16_t ordinal, bool results);

// A group or named union, numbered by its position among the parent struct's members.
std::uint64_t group_id(std::uint64_t parent_id, std::uint16_t index);

}  // namespace tormo::schema_test
