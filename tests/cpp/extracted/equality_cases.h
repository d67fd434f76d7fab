#pragma once
// Tables of pairs that must compare equal or not, checked in both directions.

#include <gtest/gtest.h>

#include <vector>

namespace tormo::test {

template <class T>
struct EqualityCase {
    const char* name;
    T a;
    T b;
    bool equal;
};

template <class T>
void expect_equality(const std::vector<EqualityCase<T>>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

}  // namespace tormo::test
