#pragma once
// Golden byte cases: a value against bytes packed by hand from its wire order, checked
// both ways. The writer must give exactly these bytes, and the reader must take exactly
// these bytes back into the same value, field by field.
//
// With TORMO_FUZZ_SEEDS naming a directory, each case of a type that answers carry is
// also written there as a seed of the reader fuzzer (fuzz/make_seed_corpus.sh).

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzzed_types.h"
#include "tests/cpp/extracted/same_fields.h"
#include "tests/cpp/util/codec_helpers.h"
#include "tests/cpp/util/wire_bytes.h"

namespace tormo::test {

struct GoldenCase {
    std::string name;
    std::function<void()> check;
};

// The fuzzer's input for bytes of T: its selector byte, then the bytes.
template <class T>
void write_fuzz_seed(const std::string& name, const std::string& bytes) {
    const char* directory = std::getenv("TORMO_FUZZ_SEEDS");
    if (directory == nullptr || fuzz::selector_of_value<T> < 0) return;
    std::string file_name = name;
    for (char& c : file_name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    std::ofstream(std::string(directory) + "/" + file_name, std::ios::binary)
        << static_cast<char>(fuzz::selector_of_value<T>) << bytes;
}

template <class T>
GoldenCase golden(std::string name, const T& value, const Bytes& bytes) {
    return {name, [name, value, expected = bytes.str()] {
                write_fuzz_seed<T>(name, expected);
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
