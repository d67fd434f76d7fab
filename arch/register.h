#pragma once
// A register is a handle holding the index of its row in the register description
// table; everything else about it (name, size, category, tree) is read from that row.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tormo::arch {

class RegisterNode;
class RegisterTree;

class Register {
public:
    enum class Category : std::uint32_t {
        general_purpose = 0,
        pc = 1,
        flags = 2,
        condensed_flags = 3,
        control_register = 4,
        segment_register = 5,
        fpu = 6,
        fpu_flags = 7,
        simd = 8,
        simd_flags = 9,
        debug_register = 10,
        msr_register = 11,
        special_purpose = 12,
    };

    // No check: ids from outside (wire, Python) go through Description::register_from_id.
    constexpr explicit Register(std::uint64_t id) noexcept : id_(id) {}

    constexpr std::uint64_t id() const noexcept { return id_; }
    const std::string& name() const;
    std::uint64_t size_bits() const;
    std::uint64_t size_bytes() const;
    const RegisterTree* tree() const;
    Category category() const;

    // The first node of the register's tree, in pre-order, that holds this register;
    // null when the register has no tree or its tree does not contain it.
    const RegisterNode* node() const;
    bool is_base_register() const;
    // The outermost register containing this one and this register's bit position in it.
    std::pair<Register, std::uint64_t> base_register() const;

    friend constexpr bool operator==(Register a, Register b) noexcept { return a.id_ == b.id_; }
    friend constexpr auto operator<=>(Register a, Register b) noexcept { return a.id_ <=> b.id_; }

private:
    std::uint64_t id_;
};

struct RegisterInfo {
    std::string name;
    std::uint64_t size_bits = 0;
    const RegisterTree* tree = nullptr;  // not owned
    Register::Category category = Register::Category::general_purpose;
};

// The custom register range: rows a client of the library may declare at run time.
struct CustomArchitecture {
    static constexpr std::uint64_t first_id = 926;
    static constexpr std::uint64_t custom_register_count = 256;
    static constexpr std::uint64_t max_declared = 255;
    // The highest id register_from_id accepts: one past the last declared custom register.
    static inline std::uint64_t declared_register_last_id = first_id;
};

class Description {
public:
    static constexpr std::size_t register_count = 1182;
    using Table = std::array<RegisterInfo, register_count>;

    // The description table, indexed by register id. It is filled by the first call
    // (at the latest while the library loads), so a reader in any translation unit's
    // static initialiser already sees it filled; it is destroyed once, at exit.
    static Table& register_info();

    static Register register_from_id(std::uint64_t id);
    static void declare_custom_registers(const std::vector<RegisterInfo>& registers);
};

}  // namespace tormo::arch

template <>
struct std::hash<tormo::arch::Register> {
    std::size_t operator()(tormo::arch::Register r) const noexcept { return std::hash<std::uint64_t>{}(r.id()); }
};
