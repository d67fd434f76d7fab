// Prints the register description table: id, name, size in bits, and the base register
// with the bit position inside it for registers that are part of a larger one.
#include <cstdio>

#include "arch/register.h"

int main() {
    using tormo::arch::Register;
    for (std::uint64_t id = 0; id < tormo::arch::CustomArchitecture::first_id; ++id) {
        Register r(id);
        if (r.name().empty()) continue;
        auto [base, offset] = r.base_register();
        if (base == r) {
            std::printf("%4llu %-20s %4llu bits\n", static_cast<unsigned long long>(id), r.name().c_str(),
                        static_cast<unsigned long long>(r.size_bits()));
        } else {
            std::printf("%4llu %-20s %4llu bits  in %s at bit %llu\n", static_cast<unsigned long long>(id),
                        r.name().c_str(), static_cast<unsigned long long>(r.size_bits()), base.name().c_str(),
                        static_cast<unsigned long long>(offset));
        }
    }
}
