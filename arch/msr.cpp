/*
 * Describes 256 model-specific registers and converts between their register ids and their MSR
 * numbers. Rows and conversions both come from msr_rows: the entry at index i becomes register 317
 * + i, so efer, at index 10, is register 327 and MSR 0xC0000080. MSR numbers do not follow id
 * order, so conversions go through a two-way map, built once and then shared. A repeated number
 * would make that map ambiguous, so it is ruled out at compile time and checked again when a map
 * is made.
 */
#include "arch/msr.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tormo::arch::desc {

namespace {

// Display names and MSR numbers, in id order.
constexpr std::array<MsrRow, 256> msr_rows{{
    {"tsc", 0x10},
    {"tsc_adjust", 0x3B},
    {"tsc_aux", 0xC0000103},
    {"tsc_deadline", 0x6E0},
    {"mperf", 0xE7},
    {"aperf", 0xE8},
    {"tr12", 0xE},
    {"misc_ctl", 0x119},
    {"misc_enable", 0x1A0},
    {"misc_feat_ctl", 0x1A4},
    {"efer", 0xC0000080},
    {"platform_info", 0xCE},
    {"misc_features", 0x140},
    {"sep_sel", 0x174},
    {"sep_rsp", 0x175},
    {"sep_rip", 0x176},
    {"star", 0xC0000081},
    {"lstar", 0xC0000082},
    {"cstar", 0xC0000083},
    {"fmask", 0xC0000084},
    {"fs_base", 0xC0000100},
    {"gs_base", 0xC0000101},
    {"kernel_gs_base", 0xC0000102},
    {"pat", 0x277},
    {"mtrr_cap", 0xFE},
    {"mtrr_def_type", 0x2FF},
    {"mtrr_fix_64k_00000", 0x250},
    {"mtrr_fix_16k_80000", 0x258},
    {"mtrr_fix_16k_a0000", 0x259},
    {"mtrr_fix_4k_c0000", 0x268},
    {"mtrr_fix_4k_c8000", 0x269},
    {"mtrr_fix_4k_d0000", 0x26A},
    {"mtrr_fix_4k_d8000", 0x26B},
    {"mtrr_fix_4k_e0000", 0x26C},
    {"mtrr_fix_4k_e8000", 0x26D},
    {"mtrr_fix_4k_f0000", 0x26E},
    {"mtrr_fix_4k_f8000", 0x26F},
    {"mtrr_phys_base_0", 0x200},
    {"mtrr_phys_base_1", 0x202},
    {"mtrr_phys_base_2", 0x204},
    {"mtrr_phys_base_3", 0x206},
    {"mtrr_phys_base_4", 0x208},
    {"mtrr_phys_base_5", 0x20A},
    {"mtrr_phys_base_6", 0x20C},
    {"mtrr_phys_base_7", 0x20E},
    {"mtrr_phys_base_8", 0x210},
    {"mtrr_phys_base_9", 0x212},
    {"mtrr_phys_mask_0", 0x201},
    {"mtrr_phys_mask_1", 0x203},
    {"mtrr_phys_mask_2", 0x205},
    {"mtrr_phys_mask_3", 0x207},
    {"mtrr_phys_mask_4", 0x209},
    {"mtrr_phys_mask_5", 0x20B},
    {"mtrr_phys_mask_6", 0x20D},
    {"mtrr_phys_mask_7", 0x20F},
    {"mtrr_phys_mask_8", 0x211},
    {"mtrr_phys_mask_9", 0x213},
    {"smrr_phys_base", 0x1F2},
    {"smrr_phys_mask", 0x1F3},
    {"mc_address", 0x0},
    {"mc_type", 0x1},
    {"mcg_contain", 0x178},
    {"mcg_cap", 0x179},
    {"mcg_status", 0x17A},
    {"mcg_ctl", 0x17B},
    {"mcg_ext_ctl", 0x4D0},
    {"mc_ctl2_0", 0x280},
    {"mc_ctl2_1", 0x281},
    {"mc_ctl2_2", 0x282},
    {"mc_ctl2_3", 0x283},
    {"mc_ctl2_4", 0x284},
    {"mc_ctl2_5", 0x285},
    {"mc_ctl2_6", 0x286},
    {"mc_ctl2_7", 0x287},
    {"mc_ctl2_8", 0x288},
    {"mc_ctl2_9", 0x289},
    {"mc_ctl2_10", 0x28A},
    {"mc_ctl2_11", 0x28B},
    {"mc_ctl2_12", 0x28C},
    {"mc_ctl2_13", 0x28D},
    {"mc_ctl2_14", 0x28E},
    {"mc_ctl2_15", 0x28F},
    {"mc_ctl2_16", 0x290},
    {"mc_ctl2_17", 0x291},
    {"mc_ctl2_18", 0x292},
    {"mc_ctl2_19", 0x293},
    {"mc_ctl2_20", 0x294},
    {"mc_ctl2_21", 0x295},
    {"mc_ctl2_22", 0x296},
    {"mc_ctl2_23", 0x297},
    {"mc_ctl2_24", 0x298},
    {"mc_ctl2_25", 0x299},
    {"mc_ctl2_26", 0x29A},
    {"mc_ctl2_27", 0x29B},
    {"mc_ctl2_28", 0x29C},
    {"mc_ctl2_29", 0x29D},
    {"mc_ctl2_30", 0x29E},
    {"mc_ctl2_31", 0x29F},
    {"mc_ctl_0", 0x400},
    {"mc_ctl_1", 0x404},
    {"mc_ctl_2", 0x408},
    {"mc_ctl_3", 0x40C},
    {"mc_ctl_4", 0x410},
    {"mc_ctl_5", 0x414},
    {"mc_ctl_6", 0x418},
    {"mc_ctl_7", 0x41C},
    {"mc_ctl_8", 0x420},
    {"mc_ctl_9", 0x424},
    {"mc_ctl_10", 0x428},
    {"mc_ctl_11", 0x42C},
    {"mc_ctl_12", 0x430},
    {"mc_ctl_13", 0x434},
    {"mc_ctl_14", 0x438},
    {"mc_ctl_15", 0x43C},
    {"mc_ctl_16", 0x440},
    {"mc_ctl_17", 0x444},
    {"mc_ctl_18", 0x448},
    {"mc_ctl_19", 0x44C},
    {"mc_ctl_20", 0x450},
    {"mc_ctl_21", 0x454},
    {"mc_ctl_22", 0x458},
    {"mc_ctl_23", 0x45C},
    {"mc_ctl_24", 0x460},
    {"mc_ctl_25", 0x464},
    {"mc_ctl_26", 0x468},
    {"mc_ctl_27", 0x46C},
    {"mc_ctl_28", 0x470},
    {"mc_status_0", 0x401},
    {"mc_status_1", 0x405},
    {"mc_status_2", 0x409},
    {"mc_status_3", 0x40D},
    {"mc_status_4", 0x411},
    {"mc_status_5", 0x415},
    {"mc_status_6", 0x419},
    {"mc_status_7", 0x41D},
    {"mc_status_8", 0x421},
    {"mc_status_9", 0x425},
    {"mc_status_10", 0x429},
    {"mc_status_11", 0x42D},
    {"mc_status_12", 0x431},
    {"mc_status_13", 0x435},
    {"mc_status_14", 0x439},
    {"mc_status_15", 0x43D},
    {"mc_status_16", 0x441},
    {"mc_status_17", 0x445},
    {"mc_status_18", 0x449},
    {"mc_status_19", 0x44D},
    {"mc_status_20", 0x451},
    {"mc_status_21", 0x455},
    {"mc_status_22", 0x459},
    {"mc_status_23", 0x45D},
    {"mc_status_24", 0x461},
    {"mc_status_25", 0x465},
    {"mc_status_26", 0x469},
    {"mc_status_27", 0x46D},
    {"mc_status_28", 0x471},
    {"mc_addr_0", 0x402},
    {"mc_addr_1", 0x406},
    {"mc_addr_2", 0x40A},
    {"mc_addr_3", 0x40E},
    {"mc_addr_4", 0x412},
    {"mc_addr_5", 0x416},
    {"mc_addr_6", 0x41A},
    {"mc_addr_7", 0x41E},
    {"mc_addr_8", 0x422},
    {"mc_addr_9", 0x426},
    {"mc_addr_10", 0x42A},
    {"mc_addr_11", 0x42E},
    {"mc_addr_12", 0x432},
    {"mc_addr_13", 0x436},
    {"mc_addr_14", 0x43A},
    {"mc_addr_15", 0x43E},
    {"mc_addr_16", 0x442},
    {"mc_addr_17", 0x446},
    {"mc_addr_18", 0x44A},
    {"mc_addr_19", 0x44E},
    {"mc_addr_20", 0x452},
    {"mc_addr_21", 0x456},
    {"mc_addr_22", 0x45A},
    {"mc_addr_23", 0x45E},
    {"mc_addr_24", 0x462},
    {"mc_addr_25", 0x466},
    {"mc_addr_26", 0x46A},
    {"mc_addr_27", 0x46E},
    {"mc_addr_28", 0x472},
    {"mc_misc_0", 0x403},
    {"mc_misc_1", 0x407},
    {"mc_misc_2", 0x40B},
    {"mc_misc_3", 0x40F},
    {"mc_misc_4", 0x413},
    {"mc_misc_5", 0x417},
    {"mc_misc_6", 0x41B},
    {"mc_misc_7", 0x41F},
    {"mc_misc_8", 0x423},
    {"mc_misc_9", 0x427},
    {"mc_misc_10", 0x42B},
    {"mc_misc_11", 0x42F},
    {"mc_misc_12", 0x433},
    {"mc_misc_13", 0x437},
    {"mc_misc_14", 0x43B},
    {"mc_misc_15", 0x43F},
    {"mc_misc_16", 0x443},
    {"mc_misc_17", 0x447},
    {"mc_misc_18", 0x44B},
    {"mc_misc_19", 0x44F},
    {"mc_misc_20", 0x453},
    {"mc_misc_21", 0x457},
    {"mc_misc_22", 0x45B},
    {"mc_misc_23", 0x45F},
    {"mc_misc_24", 0x463},
    {"mc_misc_25", 0x467},
    {"mc_misc_26", 0x46B},
    {"mc_misc_27", 0x46F},
    {"mc_misc_28", 0x473},
    {"mcg_rax", 0x180},
    {"mcg_rbx", 0x181},
    {"mcg_rcx", 0x182},
    {"mcg_rdx", 0x183},
    {"mcg_rsi", 0x184},
    {"mcg_rdi", 0x185},
    {"mcg_rbp", 0x186},
    {"mcg_rsp", 0x187},
    {"mcg_rflags", 0x188},
    {"mcg_rip", 0x189},
    {"mcg_misc", 0x18A},
    {"mcg_res1", 0x18B},
    {"mcg_res2", 0x18C},
    {"mcg_res3", 0x18D},
    {"mcg_res4", 0x18E},
    {"mcg_res5", 0x18F},
    {"mcg_r8", 0x190},
    {"mcg_r9", 0x191},
    {"mcg_r10", 0x192},
    {"mcg_r11", 0x193},
    {"mcg_r12", 0x194},
    {"mcg_r13", 0x195},
    {"mcg_r14", 0x196},
    {"mcg_r15", 0x197},
    {"perf_status", 0x198},
    {"perf_ctl", 0x199},
    {"clock_modulation", 0x19A},
    {"therm_interrupt", 0x19B},
    {"therm_status", 0x19C},
    {"therm2_ctl", 0x19D},
    {"apic_base", 0x1B},
    {"bndcfgs", 0xD90},
    {"xss", 0xDA0},
    {"smbase", 0x9E},
    {"pmc_0", 0xC1},
    {"pmc_1", 0xC2},
    {"pmc_2", 0xC3},
    {"pmc_3", 0xC4},
    {"pmc_4", 0xC5},
    {"pmc_5", 0xC6},
    {"pmc_6", 0xC7},
    {"pmc_7", 0xC8},
}};

// Works on a copy of the numbers, since msr_rows is constant and its order defines the ids. It
// returns true when no number occurs twice.
constexpr bool numbers_are_unique() {
    std::array<unsigned int, msr_rows.size()> numbers{};
    // The projection &MsrRow::number picks the number out of each row. The array has the size of
    // msr_rows, so none of its initial zeros remain to be mistaken for MSR 0, which mc_address
    // uses.
    std::ranges::transform(msr_rows, numbers.begin(), &MsrRow::number);
    // adjacent_find compares neighbours only, so equal numbers have to be brought together first.
    std::ranges::sort(numbers);
    return std::ranges::adjacent_find(numbers) == numbers.end();
}
// Stops the build on a repeated number. Without it the mistake would show up only when
// make_msr_number_map throws, which for this table happens while the library loads.
static_assert(numbers_are_unique(), "two model-specific registers share an MSR number");

}  // namespace

// Pairs the number of row i with register first_id + i, the same rule initialize_registers uses to
// place rows; the two must agree, or a number would lead to another register's row. It takes any
// list of rows, so the compile-time check on msr_rows does not cover every call. An empty list
// gives an empty map and no error.
MsrNumberMap make_msr_number_map(std::uint64_t first_id, std::span<const MsrRow> rows) {
    MsrNumberMap map;
    // The registers differ for each i, so only a repeated MSR number can make an insert fail. A
    // failed insert is silent here and shows in the size afterwards.
    for (std::size_t i = 0; i < rows.size(); ++i) map.insert({rows[i].number, Register(first_id + i)});
    // With 256 rows and one number used twice, the map ends up with 255 pairs, and both counts go
    // into the message. Returning such a map would leave a register that cannot be converted to
    // its number.
    if (map.size() != rows.size()) {
        throw std::logic_error("The MSR number map holds " + std::to_string(map.size()) + " pairs for " +
                               std::to_string(rows.size()) + " registers: an MSR number is repeated.");
    }
    return map;
}

// Fills the fields directly instead of calling write_rows, because an MsrRow carries an MSR number
// in place of a size and category. Rows FirstId to FirstId + 255 must exist in the table that
// first_row points to. The MSR number itself is not stored in the row; it is found through the
// map.
template <std::uint64_t FirstId>
void MsrDescription<FirstId>::initialize_registers(RegisterInfo* first_row) {
    for (std::size_t i = 0; i < msr_rows.size(); ++i) {
        RegisterInfo& row = first_row[FirstId + i];
        row.name = msr_rows[i].name;
        // Model-specific registers are 64 bits wide, so one size serves all rows.
        row.size_bits = 64;
        // No MSR is a view of another register here, so none has a tree.
        row.tree = nullptr;
        row.category = Register::Category::msr_register;
    }
}

// The map is a function-local static, so it is built by whichever call comes first, even one made
// while another source file initializes its own globals. msr_rows is a compile-time constant and
// is ready by then. If building throws, the static stays uninitialized and the next call tries
// again.
template <std::uint64_t FirstId>
const MsrNumberMap& MsrDescription<FirstId>::msr_id_to_register_map_() {
    static const MsrNumberMap map = make_msr_number_map(FirstId, msr_rows);
    return map;
}

// Looks in the left side of the map, keyed by MSR number: 0x10 gives register 317, tsc. A number
// without a row, such as 0x11, makes at throw instead of yielding a default register, so callers
// with arbitrary numbers must be ready for the exception.
template <std::uint64_t FirstId>
Register MsrDescription<FirstId>::id_to_register(unsigned int msr_number) {
    return msr_id_to_register_map_().left.at(msr_number);
}

// The reverse lookup, keyed by register: 317 gives 0x10. Any register outside this description,
// such as rax with id 0, makes at throw.
template <std::uint64_t FirstId>
unsigned int MsrDescription<FirstId>::register_to_id(Register reg) {
    return msr_id_to_register_map_().right.at(reg);
}

// Covers ids 317 to 572, and AArch32 starts at 573, so a new MSR row cannot be added without
// moving the later descriptions. The member templates are defined in this source file, so another
// start id would need its own instantiation here.
template class MsrDescription<317>;

namespace {
// Build the map while the library loads, as the register table is.
[[maybe_unused]] const MsrNumberMap& load_time_map = Msr::msr_id_to_register_map_();
}  // namespace

}  // namespace tormo::arch::desc
