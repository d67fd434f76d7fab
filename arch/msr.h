#pragma once
// Model-specific registers, and the two-way map between their architectural MSR numbers
// (what the instructions that read and write them select) and the registers.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include <boost/bimap.hpp>

#include "arch/register.h"

namespace tormo::arch::desc {

// Count consecutive registers from first_id on: element i is register first_id + i.
template <std::size_t Count>
constexpr std::array<Register, Count> register_bank(std::uint64_t first_id) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Register, Count>{Register(first_id + I)...};
    }(std::make_index_sequence<Count>{});
}

// MSR number (left) to register (right); both sides are ordered sets of unique keys.
using MsrNumberMap = boost::bimap<unsigned int, Register>;

struct MsrRow {
    std::string_view name;
    unsigned int number;
};

// The map of rows[i].number to register first_id + i. A bimap silently drops a pair whose
// number or register it already holds, so a repeated number throws std::logic_error
// instead of leaving a register without its number.
MsrNumberMap make_msr_number_map(std::uint64_t first_id, std::span<const MsrRow> rows);

template <std::uint64_t FirstId>
class MsrDescription {
public:
    static constexpr std::uint64_t first_id = FirstId;
    static constexpr std::uint64_t register_count = 256;

    static constexpr Register tsc{FirstId + 0};
    static constexpr Register tsc_adjust{FirstId + 1};
    static constexpr Register tsc_aux{FirstId + 2};
    static constexpr Register tsc_deadline{FirstId + 3};
    static constexpr Register mperf{FirstId + 4};
    static constexpr Register aperf{FirstId + 5};
    static constexpr Register tr12{FirstId + 6};
    static constexpr Register misc_ctl{FirstId + 7};
    static constexpr Register misc_enable{FirstId + 8};
    static constexpr Register misc_feat_ctl{FirstId + 9};
    static constexpr Register efer{FirstId + 10};
    static constexpr Register platform_info{FirstId + 11};
    static constexpr Register misc_features{FirstId + 12};
    static constexpr Register sep_sel{FirstId + 13};
    static constexpr Register sep_rsp{FirstId + 14};
    static constexpr Register sep_rip{FirstId + 15};
    static constexpr Register star{FirstId + 16};
    static constexpr Register lstar{FirstId + 17};
    static constexpr Register cstar{FirstId + 18};
    static constexpr Register fmask{FirstId + 19};
    static constexpr Register fs_base{FirstId + 20};
    static constexpr Register gs_base{FirstId + 21};
    static constexpr Register kernel_gs_base{FirstId + 22};
    static constexpr Register pat{FirstId + 23};
    static constexpr Register mtrr_cap{FirstId + 24};
    static constexpr Register mtrr_def_type{FirstId + 25};
    static constexpr Register mtrr_fix_64k_00000{FirstId + 26};
    static constexpr Register mtrr_fix_16k_80000{FirstId + 27};
    static constexpr Register mtrr_fix_16k_a0000{FirstId + 28};
    static constexpr Register mtrr_fix_4k_c0000{FirstId + 29};
    static constexpr Register mtrr_fix_4k_c8000{FirstId + 30};
    static constexpr Register mtrr_fix_4k_d0000{FirstId + 31};
    static constexpr Register mtrr_fix_4k_d8000{FirstId + 32};
    static constexpr Register mtrr_fix_4k_e0000{FirstId + 33};
    static constexpr Register mtrr_fix_4k_e8000{FirstId + 34};
    static constexpr Register mtrr_fix_4k_f0000{FirstId + 35};
    static constexpr Register mtrr_fix_4k_f8000{FirstId + 36};
    static constexpr Register smrr_phys_base{FirstId + 57};
    static constexpr Register smrr_phys_mask{FirstId + 58};
    static constexpr Register mc_address{FirstId + 59};
    static constexpr Register mc_type{FirstId + 60};
    static constexpr Register mcg_contain{FirstId + 61};
    static constexpr Register mcg_cap{FirstId + 62};
    static constexpr Register mcg_status{FirstId + 63};
    static constexpr Register mcg_ctl{FirstId + 64};
    static constexpr Register mcg_ext_ctl{FirstId + 65};
    static constexpr Register mcg_rax{FirstId + 214};
    static constexpr Register mcg_rbx{FirstId + 215};
    static constexpr Register mcg_rcx{FirstId + 216};
    static constexpr Register mcg_rdx{FirstId + 217};
    static constexpr Register mcg_rsi{FirstId + 218};
    static constexpr Register mcg_rdi{FirstId + 219};
    static constexpr Register mcg_rbp{FirstId + 220};
    static constexpr Register mcg_rsp{FirstId + 221};
    static constexpr Register mcg_rflags{FirstId + 222};
    static constexpr Register mcg_rip{FirstId + 223};
    static constexpr Register mcg_misc{FirstId + 224};
    static constexpr Register mcg_res1{FirstId + 225};
    static constexpr Register mcg_res2{FirstId + 226};
    static constexpr Register mcg_res3{FirstId + 227};
    static constexpr Register mcg_res4{FirstId + 228};
    static constexpr Register mcg_res5{FirstId + 229};
    static constexpr Register mcg_r8{FirstId + 230};
    static constexpr Register mcg_r9{FirstId + 231};
    static constexpr Register mcg_r10{FirstId + 232};
    static constexpr Register mcg_r11{FirstId + 233};
    static constexpr Register mcg_r12{FirstId + 234};
    static constexpr Register mcg_r13{FirstId + 235};
    static constexpr Register mcg_r14{FirstId + 236};
    static constexpr Register mcg_r15{FirstId + 237};
    static constexpr Register perf_status{FirstId + 238};
    static constexpr Register perf_ctl{FirstId + 239};
    static constexpr Register clock_modulation{FirstId + 240};
    static constexpr Register therm_interrupt{FirstId + 241};
    static constexpr Register therm_status{FirstId + 242};
    static constexpr Register therm2_ctl{FirstId + 243};
    static constexpr Register apic_base{FirstId + 244};
    static constexpr Register bndcfgs{FirstId + 245};
    static constexpr Register xss{FirstId + 246};
    static constexpr Register smbase{FirstId + 247};

    static constexpr std::array<Register, 10> mtrr_phys_base = register_bank<10>(FirstId + 37);
    static constexpr std::array<Register, 10> mtrr_phys_mask = register_bank<10>(FirstId + 47);
    static constexpr std::array<Register, 32> mc_ctl2 = register_bank<32>(FirstId + 66);
    static constexpr std::array<Register, 29> mc_ctl = register_bank<29>(FirstId + 98);
    static constexpr std::array<Register, 29> mc_status = register_bank<29>(FirstId + 127);
    static constexpr std::array<Register, 29> mc_addr = register_bank<29>(FirstId + 156);
    static constexpr std::array<Register, 29> mc_misc = register_bank<29>(FirstId + 185);
    static constexpr std::array<Register, 8> pmc = register_bank<8>(FirstId + 248);

    // Writes rows FirstId to FirstId + 255: 64 bits, msr_register, no tree.
    static void initialize_registers(RegisterInfo* first_row);

    // Built on first use (at the latest while the library loads), so a caller in any
    // translation unit's static initialiser finds it whole.
    static const MsrNumberMap& msr_id_to_register_map_();
    // "id" is the MSR number here, not the register id. Both throw std::out_of_range
    // "bimap<>: invalid key" for a number or a register the map does not hold.
    static Register id_to_register(unsigned int msr_number);
    static unsigned int register_to_id(Register reg);
};

using Msr = MsrDescription<317>;
extern template class MsrDescription<317>;

}  // namespace tormo::arch::desc
