#include "arch/register.h"

#include <stdexcept>

#include "arch/descriptions.h"
#include "arch/register_tree.h"

namespace tormo::arch {

namespace {

const RegisterInfo& row(std::uint64_t id) { return Description::register_info()[id]; }

// The table and its fill live in one function-local static: the first reader, whatever
// translation unit it sits in, fills it; the descriptions' trees, built during the fill,
// are constructed first and therefore destroyed after it at exit.
struct FilledTable {
    Description::Table rows;
    FilledTable() { init_register_info(rows.data()); }
};

// Fill the table while the library loads, as every other static table is.
[[maybe_unused]] const Description::Table& load_time_fill = Description::register_info();

}  // namespace

const std::string& Register::name() const { return row(id_).name; }
std::uint64_t Register::size_bits() const { return row(id_).size_bits; }
std::uint64_t Register::size_bytes() const { return (size_bits() + 7) / 8; }
const RegisterTree* Register::tree() const { return row(id_).tree; }
Register::Category Register::category() const { return row(id_).category; }

const RegisterNode* Register::node() const {
    const RegisterTree* t = tree();
    return t == nullptr ? nullptr : t->find_inner(t->root(), *this);
}

bool Register::is_base_register() const {
    const RegisterTree* t = tree();
    return t == nullptr || t->root().reg() == *this;
}

std::pair<Register, std::uint64_t> Register::base_register() const {
    const RegisterNode* n = node();
    // A declared custom row may name a tree that does not hold the register: it then
    // counts as its own base register rather than dereferencing a missing node.
    if (n == nullptr) return {*this, 0};
    return {tree()->root().reg(), n->root_bit_offset()};
}

Description::Table& Description::register_info() {
    static FilledTable table;
    return table.rows;
}

Register Description::register_from_id(std::uint64_t id) {
    if (id > CustomArchitecture::declared_register_last_id) {
        throw std::out_of_range("The requested register id is out of range");
    }
    return Register(id);
}

void Description::declare_custom_registers(const std::vector<RegisterInfo>& registers) {
    if (registers.size() > CustomArchitecture::max_declared) {
        throw std::out_of_range("Cannot declare more custom registers than custom_register_count.");
    }
    CustomArchitecture::declared_register_last_id = CustomArchitecture::first_id + registers.size();
    auto& table = register_info();
    for (std::size_t i = 0; i < registers.size(); ++i) {
        auto& target = table[CustomArchitecture::first_id + i];
        target.name = registers[i].name;
        target.size_bits = registers[i].size_bits;
        target.tree = registers[i].tree;
        target.category = registers[i].category;
    }
}

}  // namespace tormo::arch
