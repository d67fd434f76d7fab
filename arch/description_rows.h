#pragma once
// Helpers the processor descriptions share to write their rows of the table.

#include <cstdint>
#include <span>
#include <string_view>

#include "arch/register.h"
#include "arch/register_tree.h"

namespace tormo::arch::desc {

struct RowSpec {
    std::string_view name;
    std::uint64_t size_bits;
    Register::Category category;
};

// Writes consecutive rows from first_id on: name, size and category; no tree.
inline void write_rows(RegisterInfo* first_row, std::uint64_t first_id, std::span<const RowSpec> rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        RegisterInfo& target = first_row[first_id + i];
        target.name = rows[i].name;
        target.size_bits = rows[i].size_bits;
        target.category = rows[i].category;
    }
}

// Points the row of every register of the tree at the tree.
inline void attach_tree(RegisterInfo* first_row, const RegisterTree& tree) {
    for (const RegisterNode& node : tree.depth_first()) first_row[node.reg().id()].tree = &tree;
}

}  // namespace tormo::arch::desc
