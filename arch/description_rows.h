#pragma once
// Helpers the processor descriptions share to write their rows of the table.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>

#include "arch/register.h"
#include "arch/register_tree.h"

namespace tormo::arch::desc {

// The short name every row table writes its categories with; only those tables include this.
using C = Register::Category;

struct RowDescription {
    std::string_view name;
    std::uint64_t size_bits;
    Register::Category category;
};

// Writes consecutive rows from first_id on: name, size and category; no tree.
inline void write_rows(RegisterInfo* first_row, std::uint64_t first_id, std::span<const RowDescription> rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        RegisterInfo& target = first_row[first_id + i];
        target.name = rows[i].name;
        target.size_bits = rows[i].size_bits;
        target.category = rows[i].category;
        target.tree = nullptr;  // trees are attached afterwards
    }
}

// Points the row of every register of the tree at the tree.
inline void attach_tree(RegisterInfo* first_row, const RegisterTree& tree) {
    for (const RegisterNode& node : tree.depth_first()) first_row[node.reg().id()].tree = &tree;
}

// A register with single-level views, such as a status word and its fields: the children
// keep the order given, which is the order of every walk of the tree.
inline RegisterTree flat_tree(Register root, std::initializer_list<std::pair<Register, std::uint64_t>> children) {
    RegisterTreeBuilder builder(root);
    for (auto [reg, bit_offset] : children) builder.emplace_child(reg, bit_offset);
    return builder.build();
}

// N trees of the same shape, tree n made by make_tree(n); each is built in its final place.
template <std::size_t N, typename MakeTree>
std::array<RegisterTree, N> build_trees(MakeTree make_tree) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<RegisterTree, N>{make_tree(I)...};
    }(std::make_index_sequence<N>{});
}

}  // namespace tormo::arch::desc
