/*
 * Checks how mangled symbol names become readable C++ names, and what callers get when that fails:
 * the text itself, an untouched output string, an empty string or a negative code, depending on
 * the overload.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "util/demangler.h"

namespace tormo::test {
namespace {

struct Sample {};

using util::gcc_demangler;

TEST(Demangler, GivesReadableTypeNames) {
    EXPECT_EQ(gcc_demangler::demangle_name(typeid(Sample).name()), "tormo::test::(anonymous namespace)::Sample");
    EXPECT_EQ(util::details::demangled_type_name<std::string>(),
              "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >");
    EXPECT_EQ(gcc_demangler::demangle_name("not a mangled name"), "not a mangled name");
}

TEST(Demangler, KeepsTheSuffixOfAProcedureLinkageEntry) {
    // The part before @plt is demangled by itself and the suffix put back. When that part is
    // unreadable, the output still receives the suffix.
    std::string output;
    EXPECT_EQ(gcc_demangler::demangle_name("_Z3fooi@plt", output), 0);
    EXPECT_EQ(output, "foo(int)@plt");

    std::string failed;
    EXPECT_LT(gcc_demangler::demangle_name("_Z@@@plt", failed), 0);
    EXPECT_EQ(failed, "@plt");

    std::string untouched = "kept";
    // Unlike demangle_name above, this call leaves the output alone on failure.
    EXPECT_EQ(gcc_demangler::demangle_abi_name("_Zz", untouched), -2);
    EXPECT_EQ(untouched, "kept");
}

TEST(Demangler, AddressWithoutSymbolGivesMinusThree) {
    // A local variable lies on the stack, so no symbol covers its address.
    int on_the_stack = 0;
    std::string output = "kept";
    EXPECT_EQ(gcc_demangler::demangle_address(&on_the_stack, output), -3);
    EXPECT_EQ(output, "kept");
    EXPECT_EQ(gcc_demangler::demangle_address(&on_the_stack), "");
}

}  // namespace
}  // namespace tormo::test
