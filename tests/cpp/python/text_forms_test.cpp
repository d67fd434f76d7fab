// Text forms of the value types that no Python class shows, and the boundaries of the
// others, checked on the native operators.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "arch/amd64.h"
#include "python/text_forms.h"

namespace {

template <class T>
std::string text_of(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

TEST(TextForms, Register) {
    EXPECT_EQ(text_of(tormo::arch::desc::Amd64::rax), "Register(rax)");
    EXPECT_EQ(text_of(tormo::arch::desc::Amd64::_if), "Register(if)");
}

}  // namespace
