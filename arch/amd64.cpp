/*
 * Fills the start of the shared register table with the x86-64 base registers and records which of
 * them overlap. initialize_registers first writes the flat rows from amd64_rows, then builds one
 * tree for each family of overlapping registers, with the widest register as root, and finally
 * points the row of each family member at that tree. The position in amd64_rows is the id offset,
 * so the table must stay in step with the constants of Amd64Description.
 */
#include "arch/amd64.h"

#include <array>

#include "arch/description_rows.h"

namespace tormo::arch::desc {

namespace {

// Rows in id order.
constexpr std::array<RowDescription, 141> amd64_rows{{
    {"rax", 64, C::general_purpose},
    {"rbx", 64, C::general_purpose},
    {"rcx", 64, C::general_purpose},
    {"rdx", 64, C::general_purpose},
    {"rsi", 64, C::general_purpose},
    {"rdi", 64, C::general_purpose},
    {"rbp", 64, C::general_purpose},
    {"rsp", 64, C::general_purpose},
    {"rip", 64, C::pc},
    {"eax", 32, C::general_purpose},
    {"ecx", 32, C::general_purpose},
    {"edx", 32, C::general_purpose},
    {"ebx", 32, C::general_purpose},
    {"esp", 32, C::general_purpose},
    {"ebp", 32, C::general_purpose},
    {"esi", 32, C::general_purpose},
    {"edi", 32, C::general_purpose},
    {"eip", 32, C::pc},
    {"ax", 16, C::general_purpose},
    {"cx", 16, C::general_purpose},
    {"dx", 16, C::general_purpose},
    {"bx", 16, C::general_purpose},
    {"sp", 16, C::general_purpose},
    {"bp", 16, C::general_purpose},
    {"si", 16, C::general_purpose},
    {"di", 16, C::general_purpose},
    {"ip", 16, C::pc},
    {"cs", 16, C::segment_register},
    {"ds", 16, C::segment_register},
    {"es", 16, C::segment_register},
    {"ss", 16, C::segment_register},
    {"fs", 16, C::segment_register},
    {"gs", 16, C::segment_register},
    {"r8", 64, C::general_purpose},
    {"r9", 64, C::general_purpose},
    {"r10", 64, C::general_purpose},
    {"r11", 64, C::general_purpose},
    {"r12", 64, C::general_purpose},
    {"r13", 64, C::general_purpose},
    {"r14", 64, C::general_purpose},
    {"r15", 64, C::general_purpose},
    {"cr0", 64, C::control_register},
    {"cr1", 64, C::control_register},
    {"cr2", 64, C::control_register},
    {"cr3", 64, C::control_register},
    {"cr4", 64, C::control_register},
    {"cr5", 64, C::control_register},
    {"cr6", 64, C::control_register},
    {"cr7", 64, C::control_register},
    {"cr8", 64, C::control_register},
    {"cr9", 64, C::control_register},
    {"cr10", 64, C::control_register},
    {"cr11", 64, C::control_register},
    {"cr12", 64, C::control_register},
    {"cr13", 64, C::control_register},
    {"cr14", 64, C::control_register},
    {"cr15", 64, C::control_register},
    {"dr0", 64, C::debug_register},
    {"dr1", 64, C::debug_register},
    {"dr2", 64, C::debug_register},
    {"dr3", 64, C::debug_register},
    {"dr4", 64, C::debug_register},
    {"dr5", 64, C::debug_register},
    {"dr6", 64, C::debug_register},
    {"dr7", 64, C::debug_register},
    {"dr8", 64, C::debug_register},
    {"dr9", 64, C::debug_register},
    {"dr10", 64, C::debug_register},
    {"dr11", 64, C::debug_register},
    {"dr12", 64, C::debug_register},
    {"dr13", 64, C::debug_register},
    {"dr14", 64, C::debug_register},
    {"dr15", 64, C::debug_register},
    {"stackpush", 0, C::special_purpose},
    {"stackpop", 0, C::special_purpose},
    {"gdtr_base", 64, C::special_purpose},
    {"gdtr_limit", 16, C::special_purpose},
    {"ldtr_base", 64, C::special_purpose},
    {"ldtr_limit", 20, C::special_purpose},
    {"idtr_base", 64, C::special_purpose},
    {"idtr_limit", 16, C::special_purpose},
    {"tr_base", 64, C::special_purpose},
    {"tr_limit", 20, C::special_purpose},
    {"msrs", 80, C::special_purpose},
    {"xcr0", 64, C::simd},
    {"rflags", 64, C::condensed_flags},
    {"eflags", 32, C::condensed_flags},
    {"flags", 16, C::condensed_flags},
    {"ah", 8, C::general_purpose},
    {"al", 8, C::general_purpose},
    {"ch", 8, C::general_purpose},
    {"cl", 8, C::general_purpose},
    {"dh", 8, C::general_purpose},
    {"dl", 8, C::general_purpose},
    {"bh", 8, C::general_purpose},
    {"bl", 8, C::general_purpose},
    {"spl", 8, C::general_purpose},
    {"bpl", 8, C::general_purpose},
    {"sil", 8, C::general_purpose},
    {"dil", 8, C::general_purpose},
    {"r8d", 32, C::general_purpose},
    {"r8w", 16, C::general_purpose},
    {"r8b", 8, C::general_purpose},
    {"r9d", 32, C::general_purpose},
    {"r9w", 16, C::general_purpose},
    {"r9b", 8, C::general_purpose},
    {"r10d", 32, C::general_purpose},
    {"r10w", 16, C::general_purpose},
    {"r10b", 8, C::general_purpose},
    {"r11d", 32, C::general_purpose},
    {"r11w", 16, C::general_purpose},
    {"r11b", 8, C::general_purpose},
    {"r12d", 32, C::general_purpose},
    {"r12w", 16, C::general_purpose},
    {"r12b", 8, C::general_purpose},
    {"r13d", 32, C::general_purpose},
    {"r13w", 16, C::general_purpose},
    {"r13b", 8, C::general_purpose},
    {"r14d", 32, C::general_purpose},
    {"r14w", 16, C::general_purpose},
    {"r14b", 8, C::general_purpose},
    {"r15d", 32, C::general_purpose},
    {"r15w", 16, C::general_purpose},
    {"r15b", 8, C::general_purpose},
    {"cf", 1, C::flags},
    {"pf", 1, C::flags},
    {"af", 1, C::flags},
    {"zf", 1, C::flags},
    {"sf", 1, C::flags},
    {"tf", 1, C::flags},
    {"if", 1, C::flags},
    {"df", 1, C::flags},
    {"of", 1, C::flags},
    {"iopl", 2, C::flags},
    {"nt", 1, C::flags},
    {"rf", 1, C::flags},
    {"vm", 1, C::flags},
    {"ac", 1, C::flags},
    {"vif", 1, C::flags},
    {"vip", 1, C::flags},
    {"id", 1, C::flags},
}};

// rax, eax, ax and the ax byte registers: ah/al where they exist, or the one low byte.
RegisterTree general_purpose_tree(Register r64, Register r32, Register r16, Register high8, Register low8) {
    RegisterTreeBuilder builder(r64);
    // emplace_child returns the new child, so each chained call goes one level deeper. r32 and r16
    // both start at bit 0 of their parent, and r16_node is kept because two children hang from it.
    auto& r16_node = builder.emplace_child(r32, 0).emplace_child(r16, 0);
    // The byte registers are siblings that do not overlap: for ax, ah covers bits 8 to 15 and al
    // bits 0 to 7.
    r16_node.emplace_child(high8, 8);
    r16_node.emplace_child(low8, 0);
    return builder.build();
}

// Builds a straight line of views that all start at bit 0, each half as wide as its parent: rsp,
// esp, sp, spl. Bits 8 to 15 have no register of their own in these families and are reached
// through the 16-bit view or a wider one.
RegisterTree chain_tree(Register r64, Register r32, Register r16, Register r8) {
    RegisterTreeBuilder builder(r64);
    builder.emplace_child(r32, 0).emplace_child(r16, 0).emplace_child(r8, 0);
    return builder.build();
}

// Stops at 16 bits, because the instruction pointer has no byte register in the table.
RegisterTree rip_tree(Register rip, Register eip, Register ip) {
    RegisterTreeBuilder builder(rip);
    builder.emplace_child(eip, 0).emplace_child(ip, 0);
    return builder.build();
}

}  // namespace

// first_row is the start of the whole table, not of this description, since rows are indexed by
// full id. A repeated call rewrites the same rows and attaches the same trees, because the statics
// are built on the first call only.
template <std::uint64_t FirstId>
void Amd64Description<FirstId>::initialize_registers(RegisterInfo* first_row) {
    using D = Amd64Description;
    // Has to run before attach_tree, as it clears the tree pointer of each row it writes.
    // Registers that no tree below names keep that nullptr: ids 27 to 32, the segment registers,
    // and 41 to 84, from cr0 to xcr0.
    write_rows(first_row, FirstId, amd64_rows);

    // The arguments all have type Register, so a swapped pair still compiles: the order is 64, 32
    // and 16 bits, then high byte, then low byte. Exchanging ah and al would put al at bit 8.
    static const RegisterTree rax = general_purpose_tree(D::rax, D::eax, D::ax, D::ah, D::al);
    static const RegisterTree rcx = general_purpose_tree(D::rcx, D::ecx, D::cx, D::ch, D::cl);
    static const RegisterTree rdx = general_purpose_tree(D::rdx, D::edx, D::dx, D::dh, D::dl);
    static const RegisterTree rbx = general_purpose_tree(D::rbx, D::ebx, D::bx, D::bh, D::bl);
    // These families have a single byte register, so the chain shape fits and no high byte is
    // passed.
    static const RegisterTree rsp = chain_tree(D::rsp, D::esp, D::sp, D::spl);
    static const RegisterTree rbp = chain_tree(D::rbp, D::ebp, D::bp, D::bpl);
    static const RegisterTree rsi = chain_tree(D::rsi, D::esi, D::si, D::sil);
    static const RegisterTree rdi = chain_tree(D::rdi, D::edi, D::di, D::dil);
    // The numbered registers use the suffixes d, w and b for their views: r8 is id 33, and r8d,
    // r8w and r8b are ids 100 to 102.
    static const RegisterTree r8 = chain_tree(D::r8, D::r8d, D::r8w, D::r8b);
    static const RegisterTree r9 = chain_tree(D::r9, D::r9d, D::r9w, D::r9b);
    static const RegisterTree r10 = chain_tree(D::r10, D::r10d, D::r10w, D::r10b);
    static const RegisterTree r11 = chain_tree(D::r11, D::r11d, D::r11w, D::r11b);
    static const RegisterTree r12 = chain_tree(D::r12, D::r12d, D::r12w, D::r12b);
    static const RegisterTree r13 = chain_tree(D::r13, D::r13d, D::r13w, D::r13b);
    static const RegisterTree r14 = chain_tree(D::r14, D::r14d, D::r14w, D::r14b);
    static const RegisterTree r15 = chain_tree(D::r15, D::r15d, D::r15w, D::r15b);
    static const RegisterTree rip = rip_tree(D::rip, D::eip, D::ip);
    // The lambda lets the tree be built in steps while the finished object stays const. It runs
    // once, when the static is initialized.
    static const RegisterTree rflags = [] {
        RegisterTreeBuilder builder(D::rflags);
        auto& eflags = builder.emplace_child(D::eflags, 0);
        // Both references are kept so that each flag can hang from the narrowest word that
        // contains it. This relies on a node reference staying valid while its parent gains more
        // children, as flags is still used after eflags has been filled.
        auto& flags = eflags.emplace_child(D::flags, 0);
        // clang-format off: the flags with their bits, a few to a line.
        for (auto [reg, bit] : {std::pair{D::rf, 16}, {D::vm, 17}, {D::ac, 18}, {D::vif, 19}, {D::vip, 20}, {D::id, 21}}) {
            // Bits 16 and up lie outside the 16-bit flags register, so these are its siblings: id,
            // at bit 21, is part of eflags and rflags only.
            eflags.emplace_child(reg, bit);
        }
        // The first pair is spelled out because it gives the list its element type; the other
        // braces convert to it. iopl is two bits wide and covers bits 12 and 13, so nt follows at
        // 14.
        for (auto [reg, bit] : {std::pair{D::cf, 0}, {D::pf, 2}, {D::af, 4}, {D::zf, 6}, {D::sf, 7}, {D::tf, 8},
                                {D::_if, 9}, {D::df, 10}, {D::of, 11}, {D::iopl, 12}, {D::nt, 14}}) {
            flags.emplace_child(reg, bit);
        }
        // clang-format on
        return builder.build();
    }();

    // The list holds pointers so that the rows receive the addresses of the statics. A list of
    // tree values would hold copies that die with the loop and leave the rows dangling. A new tree
    // has to be added here too, or its registers keep a null tree.
    for (const RegisterTree* tree : {&rax, &rcx, &rdx, &rbx, &rsp, &rbp, &rsi, &rdi, &r8, &r9, &r10, &r11, &r12, &r13,
                                     &r14, &r15, &rip, &rflags}) {
        // No register is in two trees, so the order of the list does not matter. The rax tree sets
        // rows 0, 9, 18, 88 and 89.
        attach_tree(first_row, *tree);
    }
}

// The member's definition is in this source file only, so other files link against this
// instantiation.
template class Amd64Description<0>;

}  // namespace tormo::arch::desc
