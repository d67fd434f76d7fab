/*
 * Writes the 22 AArch32 rows, ids 573 to 594, into the shared register table and links cpsr to its
 * flag bits. A row's position gives its id, so aarch32_rows must keep the order of the constants
 * in the header.
 */
#include "arch/aarch32.h"

#include <array>

#include "arch/description_rows.h"

namespace tormo::arch::desc {

namespace {

// Rows in id order.
constexpr std::array<RowDescription, 22> aarch32_rows{{
    {"r0", 32, C::general_purpose},
    {"r1", 32, C::general_purpose},
    {"r2", 32, C::general_purpose},
    {"r3", 32, C::general_purpose},
    {"r4", 32, C::general_purpose},
    {"r5", 32, C::general_purpose},
    {"r6", 32, C::general_purpose},
    {"r7", 32, C::general_purpose},
    {"r8", 32, C::general_purpose},
    {"r9", 32, C::general_purpose},
    {"r10", 32, C::general_purpose},
    {"r11", 32, C::general_purpose},
    {"r12", 32, C::general_purpose},
    {"cpsr", 32, C::condensed_flags},
    {"sp", 32, C::general_purpose},
    {"lr", 32, C::general_purpose},
    {"pc", 32, C::pc},
    {"nf", 1, C::flags},
    {"zf", 1, C::flags},
    {"cf", 1, C::flags},
    {"vf", 1, C::flags},
    {"thumb", 1, C::flags},
}};

}  // namespace

template <std::uint64_t FirstId>
void AArch32Description<FirstId>::initialize_registers(RegisterInfo* first_row) {
    using D = AArch32Description;
    write_rows(first_row, FirstId, aarch32_rows);

    // The condition flags and the Thumb state bit are the only views of another register.
    static const RegisterTree cpsr =
        flat_tree(D::cpsr, {{D::nf, 31}, {D::zf, 30}, {D::cf, 29}, {D::vf, 28}, {D::thumb, 5}});
    // Must follow write_rows, which sets each tree pointer to nullptr. The rows keep the tree's
    // address, hence the static.
    attach_tree(first_row, cpsr);
}

// A 23rd register would take id 595, the first of AArch64.
template class AArch32Description<573>;

}  // namespace tormo::arch::desc
