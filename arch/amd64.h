/*
 * Gives each x86-64 base register a compile-time id, so code can name a register without searching
 * the table. Ids count up from FirstId without gaps, and initialize_registers uses the same
 * numbering to fill the rows and to link each register with its wider and narrower views. The
 * constants work without the table, but looking up a name, size, category or tree needs the rows
 * to be written first.
 */
#pragma once
// x86-64 base registers: general-purpose registers and their parts, instruction pointer,
// segment, control, debug and descriptor-table registers, pseudo registers and flags.

#include <cstdint>

#include "arch/register.h"

namespace tormo::arch::desc {

// FirstId shifts the whole block: with FirstId 0, as in the alias below, the offsets are the ids
// themselves.
template <std::uint64_t FirstId>
class Amd64Description {
public:
    static constexpr std::uint64_t first_id = FirstId;
    // One more than the last offset, 140. Adding a register means changing this count, the
    // constants, the row array and its size together, and moving any description whose ids would
    // then overlap.
    static constexpr std::uint64_t register_count = 141;

    // The 64-bit registers run rax, rbx, rcx, rdx, while the narrower ones run eax, ecx, edx, ebx.
    // An id therefore cannot be turned into that of another width by a fixed step: rax to eax is
    // 9, but rbx to ebx is 11.
    static constexpr Register rax{FirstId + 0};
    static constexpr Register rbx{FirstId + 1};
    static constexpr Register rcx{FirstId + 2};
    static constexpr Register rdx{FirstId + 3};
    static constexpr Register rsi{FirstId + 4};
    static constexpr Register rdi{FirstId + 5};
    static constexpr Register rbp{FirstId + 6};
    static constexpr Register rsp{FirstId + 7};
    static constexpr Register rip{FirstId + 8};
    static constexpr Register eax{FirstId + 9};
    static constexpr Register ecx{FirstId + 10};
    static constexpr Register edx{FirstId + 11};
    static constexpr Register ebx{FirstId + 12};
    static constexpr Register esp{FirstId + 13};
    static constexpr Register ebp{FirstId + 14};
    static constexpr Register esi{FirstId + 15};
    static constexpr Register edi{FirstId + 16};
    static constexpr Register eip{FirstId + 17};
    // From ax to di the order is that of eax to edi, so here the step from the 32-bit to the
    // 16-bit id is 9 throughout.
    static constexpr Register ax{FirstId + 18};
    static constexpr Register cx{FirstId + 19};
    static constexpr Register dx{FirstId + 20};
    static constexpr Register bx{FirstId + 21};
    // Shares its display name with the AArch32 sp, which has id 587; the id tells them apart.
    static constexpr Register sp{FirstId + 22};
    static constexpr Register bp{FirstId + 23};
    static constexpr Register si{FirstId + 24};
    static constexpr Register di{FirstId + 25};
    static constexpr Register ip{FirstId + 26};
    // Segment registers are 16 bits wide and belong to no tree.
    static constexpr Register cs{FirstId + 27};
    static constexpr Register ds{FirstId + 28};
    static constexpr Register es{FirstId + 29};
    static constexpr Register ss{FirstId + 30};
    static constexpr Register fs{FirstId + 31};
    static constexpr Register gs{FirstId + 32};
    // Only the full 64-bit registers are here; their narrower views start at offset 100.
    static constexpr Register r8{FirstId + 33};
    static constexpr Register r9{FirstId + 34};
    static constexpr Register r10{FirstId + 35};
    static constexpr Register r11{FirstId + 36};
    static constexpr Register r12{FirstId + 37};
    static constexpr Register r13{FirstId + 38};
    static constexpr Register r14{FirstId + 39};
    static constexpr Register r15{FirstId + 40};
    // Control registers, and the debug registers after them, form runs in numeric order: crN is
    // offset 41 + N and drN is 57 + N, so cr8 is 49 and dr7 is 64.
    static constexpr Register cr0{FirstId + 41};
    static constexpr Register cr1{FirstId + 42};
    static constexpr Register cr2{FirstId + 43};
    static constexpr Register cr3{FirstId + 44};
    static constexpr Register cr4{FirstId + 45};
    static constexpr Register cr5{FirstId + 46};
    static constexpr Register cr6{FirstId + 47};
    static constexpr Register cr7{FirstId + 48};
    static constexpr Register cr8{FirstId + 49};
    static constexpr Register cr9{FirstId + 50};
    static constexpr Register cr10{FirstId + 51};
    static constexpr Register cr11{FirstId + 52};
    static constexpr Register cr12{FirstId + 53};
    static constexpr Register cr13{FirstId + 54};
    static constexpr Register cr14{FirstId + 55};
    static constexpr Register cr15{FirstId + 56};
    static constexpr Register dr0{FirstId + 57};
    static constexpr Register dr1{FirstId + 58};
    static constexpr Register dr2{FirstId + 59};
    static constexpr Register dr3{FirstId + 60};
    static constexpr Register dr4{FirstId + 61};
    static constexpr Register dr5{FirstId + 62};
    static constexpr Register dr6{FirstId + 63};
    static constexpr Register dr7{FirstId + 64};
    static constexpr Register dr8{FirstId + 65};
    static constexpr Register dr9{FirstId + 66};
    static constexpr Register dr10{FirstId + 67};
    static constexpr Register dr11{FirstId + 68};
    static constexpr Register dr12{FirstId + 69};
    static constexpr Register dr13{FirstId + 70};
    static constexpr Register dr14{FirstId + 71};
    static constexpr Register dr15{FirstId + 72};
    // This row and the next have a size of 0 bits, so code that divides by a register's size or
    // allocates by it has to allow for zero.
    static constexpr Register stackpush{FirstId + 73};
    static constexpr Register stackpop{FirstId + 74};
    static constexpr Register gdtr_base{FirstId + 75};
    static constexpr Register gdtr_limit{FirstId + 76};
    static constexpr Register ldtr_base{FirstId + 77};
    // The ldtr and tr limits have 20-bit rows, while those of gdtr and idtr have 16.
    static constexpr Register ldtr_limit{FirstId + 78};
    static constexpr Register idtr_base{FirstId + 79};
    static constexpr Register idtr_limit{FirstId + 80};
    static constexpr Register tr_base{FirstId + 81};
    static constexpr Register tr_limit{FirstId + 82};
    static constexpr Register msrs{FirstId + 83};
    // Filed under the simd category, not with the control registers, so a selection by
    // control_register leaves it out.
    static constexpr Register xcr0{FirstId + 84};
    // rflags, eflags and flags are three widths of one word and have the condensed_flags category;
    // the single flags further down use the category flags.
    static constexpr Register rflags{FirstId + 85};
    static constexpr Register eflags{FirstId + 86};
    static constexpr Register flags{FirstId + 87};
    // For each of the four letters the high byte comes before the low one: ah 88, al 89, ch 90, cl
    // 91.
    static constexpr Register ah{FirstId + 88};
    static constexpr Register al{FirstId + 89};
    static constexpr Register ch{FirstId + 90};
    static constexpr Register cl{FirstId + 91};
    static constexpr Register dh{FirstId + 92};
    static constexpr Register dl{FirstId + 93};
    static constexpr Register bh{FirstId + 94};
    static constexpr Register bl{FirstId + 95};
    static constexpr Register spl{FirstId + 96};
    static constexpr Register bpl{FirstId + 97};
    static constexpr Register sil{FirstId + 98};
    static constexpr Register dil{FirstId + 99};
    // The views of r8 to r15 come in groups of three, d, w, b: for rN the group starts at 100 + 3
    // * (N - 8). For r10 that gives 106, 107 and 108.
    static constexpr Register r8d{FirstId + 100};
    static constexpr Register r8w{FirstId + 101};
    static constexpr Register r8b{FirstId + 102};
    static constexpr Register r9d{FirstId + 103};
    static constexpr Register r9w{FirstId + 104};
    static constexpr Register r9b{FirstId + 105};
    static constexpr Register r10d{FirstId + 106};
    static constexpr Register r10w{FirstId + 107};
    static constexpr Register r10b{FirstId + 108};
    static constexpr Register r11d{FirstId + 109};
    static constexpr Register r11w{FirstId + 110};
    static constexpr Register r11b{FirstId + 111};
    static constexpr Register r12d{FirstId + 112};
    static constexpr Register r12w{FirstId + 113};
    static constexpr Register r12b{FirstId + 114};
    static constexpr Register r13d{FirstId + 115};
    static constexpr Register r13w{FirstId + 116};
    static constexpr Register r13b{FirstId + 117};
    static constexpr Register r14d{FirstId + 118};
    static constexpr Register r14w{FirstId + 119};
    static constexpr Register r14b{FirstId + 120};
    static constexpr Register r15d{FirstId + 121};
    static constexpr Register r15w{FirstId + 122};
    static constexpr Register r15b{FirstId + 123};
    static constexpr Register cf{FirstId + 124};
    static constexpr Register pf{FirstId + 125};
    static constexpr Register af{FirstId + 126};
    static constexpr Register zf{FirstId + 127};
    static constexpr Register sf{FirstId + 128};
    static constexpr Register tf{FirstId + 129};
    // The underscore is needed because "if" is a C++ keyword; the row's display name is plain
    // "if".
    static constexpr Register _if{FirstId + 130};
    static constexpr Register df{FirstId + 131};
    static constexpr Register of{FirstId + 132};
    // The one flag field wider than a bit: its row has 2 bits.
    static constexpr Register iopl{FirstId + 133};
    static constexpr Register nt{FirstId + 134};
    static constexpr Register rf{FirstId + 135};
    static constexpr Register vm{FirstId + 136};
    static constexpr Register ac{FirstId + 137};
    static constexpr Register vif{FirstId + 138};
    static constexpr Register vip{FirstId + 139};
    static constexpr Register id{FirstId + 140};

    // Writes rows FirstId to FirstId + 140 and builds the 18 sub-register trees.
    static void initialize_registers(RegisterInfo* first_row);
};

using Amd64 = Amd64Description<0>;
// Keeps including files from instantiating the class themselves; amd64.cpp does it. The start id 0
// appears in the alias, here and in that file, and all three must agree.
extern template class Amd64Description<0>;

}  // namespace tormo::arch::desc
