#pragma once
// Runs values through the byte format under test, for comparison with hand-built bytes.

#include <string>

#include "util/codec.h"

namespace tormo::test {

template <class T>
std::string encode(const T& value) {
    util::serializer_string out;
    util::serialize(out, value);
    return out.stream().str();
}

// Reads one T, starting from T's default, from bytes.
template <class T>
T decode(const std::string& bytes) {
    util::deserializer_string in(bytes);
    T value = util::details::default_value<T>();
    util::deserialize(in, value);
    return value;
}

}  // namespace tormo::test
