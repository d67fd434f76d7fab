#pragma once
// Golden byte cases: a value against bytes packed by hand from its wire order, checked
// both ways. The writer must give exactly these bytes, and the reader must take exactly
// these bytes back into the same value, field by field.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/cpp/extracted/same_fields.h"
#include "tests/cpp/util/codec_helpers.h"
#include "tests/cpp/util/wire_bytes.h"

namespace tormo::test {

struct GoldenCase {
    std::string name;
    std::function<void()> check;
};

template <class T>
GoldenCase golden(std::string name, const T& value, const Bytes& bytes) {
    return {std::move(name), [value, expected = bytes.str()] {
                EXPECT_EQ(dump(encode(value)), dump(expected));
                // Through the reader answers are read with, and through a stream.
                const auto read_back = [&value](auto&& in, const char* reader) {
                    SCOPED_TRACE(reader);
                    T read = util::details::default_value<T>();
                    util::deserialize(in, read);
                    EXPECT_TRUE(same_fields(read, value)) << "read back as " << dump(encode(read));
                    EXPECT_TRUE(in.is_valid());
                    EXPECT_EQ(in.bytes_left(), 0u) << "the reader did not take every byte";
                };
                read_back(util::deserializer_view(expected), "view reader");
                read_back(util::deserializer_string(expected), "string reader");
            }};
}

inline void run(const std::vector<GoldenCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

// Embedded addresses, packed by hand in their wire orders.
inline Bytes virtual_address(std::uint64_t offset, std::uint16_t index, std::uint8_t segment_register) {
    return Bytes().u64(offset).u16(index).u8(segment_register);
}
inline Bytes physical_address(std::uint8_t valid, std::uint64_t offset) { return Bytes().u8(valid).u64(offset); }

}  // namespace tormo::test
