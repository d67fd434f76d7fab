#pragma once
// A data member pointer as plain bits (the member's offset in the Itanium ABI), so that
// pointers to members of different types can sit in one table, and back.

#include <bit>
#include <cstddef>

namespace tormo::python::py {

template <class Owner, class Member>
std::ptrdiff_t member_bits(Member Owner::* member) {
    static_assert(sizeof(Member Owner::*) == sizeof(std::ptrdiff_t));
    return std::bit_cast<std::ptrdiff_t>(member);
}

template <class Owner, class Member>
Member Owner::* member_at(std::ptrdiff_t bits) {
    return std::bit_cast<Member Owner::*>(bits);
}

}  // namespace tormo::python::py
