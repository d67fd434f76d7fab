#pragma once
// Expected rows of a processor description, written from its register list, and the
// checks of the filled table against them.

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "arch/register.h"
#include "arch/register_tree.h"

namespace tormo::arch::golden {

// Place of a row's register in its sub-register tree: no tree, the root, or the id of the
// parent register.
constexpr std::int64_t no_tree = -1;
constexpr std::int64_t tree_root = -2;

struct GoldenRow {
    std::uint64_t id;
    const char* name;
    std::uint64_t size_bits;
    Register::Category category;
    std::int64_t parent;
    std::uint64_t bit_offset;  // inside the parent
};

// Checks name, size, category and tree place of every row; the base register and its bit
// offset are worked out from the golden parents, so the rows must hold every ancestor.
void expect_golden_rows(std::span<const GoldenRow> rows);

struct NamedConstant {
    Register constant;
    std::uint64_t id;
    const char* name;
};

// Checks that each constant holds its id and that the row of that id has the display name.
void expect_named_constants(std::span<const NamedConstant> constants);

// Display names of a walk (nodes) or of a node list (pointers), joined by commas, to compare
// with an order written out by hand.
template <typename Nodes>
std::string node_names(const Nodes& nodes) {
    std::string out;
    for (const auto& node : nodes) {
        const RegisterNode* at;
        if constexpr (std::is_pointer_v<std::decay_t<decltype(node)>>) {
            at = node;
        } else {
            at = &node;
        }
        out += (out.empty() ? "" : ",") + at->reg().name();
    }
    return out;
}

}  // namespace tormo::arch::golden
