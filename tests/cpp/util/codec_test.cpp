/*
 * Pins the byte format of util::serialize and util::deserialize against bytes built by hand. For
 * most types expect_wire encodes a value, compares the bytes, then decodes the hand-built bytes
 * and compares the value, so an error made alike in writer and reader still shows. The other tests
 * cover what a round trip cannot: input the writer does not produce, targets that already hold
 * data, and input that ends too early. A reader keeps its position and its failure state from one
 * read to the next, so the order of reads matters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "arch/register.h"
#include "tests/cpp/util/codec_helpers.h"
#include "tests/cpp/util/wire_bytes.h"
#include "util/codec.h"

namespace tormo::test {
namespace {

// The underlying type sets the width on the wire: Narrow::b is the single byte c3, while Wide::b,
// which is -2, takes four bytes.
enum class Narrow : std::uint8_t { a = 1, b = 0xC3 };
enum class Wide : std::int32_t { a = 1, b = -2 };

// Travels in an order other than its member order, with a nested class value.
struct Inner {
    std::uint16_t tag = 0;
    // Returns references to the fields in travel order. `auto& self` binds to const and non-const
    // objects alike, so one list serves both writing and reading.
    static auto wire(auto& self) { return std::tie(self.tag); }
    friend bool operator==(const Inner&, const Inner&) = default;
};
struct Outer {
    std::uint16_t first = 0;
    std::string second;
    std::uint64_t third = 0;
    Inner inner;
    // This order is the format, not the order of the members: third takes bytes 0 to 7, inner 8
    // and 9, first 10 and 11, and the string follows. Reordering the tie changes the bytes,
    // reordering the members does not.
    static auto wire(auto& self) { return std::tie(self.third, self.inner, self.first, self.second); }
    friend bool operator==(const Outer&, const Outer&) = default;
};
// A derived type whose own field travels before its base's.
struct Derived : Outer {
    bool flag = false;
    // Joins its own reference to those of the base; swapping the two arguments would send the flag
    // last.
    static auto wire(auto& self) { return std::tuple_cat(std::tie(self.flag), Outer::wire(self)); }
    friend bool operator==(const Derived&, const Derived&) = default;
};

// T must be comparable and have a default for decode to start from. Decoding starts from the
// expected bytes, not from the encoder's output, so the two checks are independent.
template <class T>
void expect_wire(const T& value, const Bytes& bytes) {
    EXPECT_EQ(dump(encode(value)), dump(bytes));
    EXPECT_EQ(decode<T>(bytes), value);
}

// Numbers travel low byte first. Strings, vectors and maps start with a 64-bit count, an optional
// with one presence byte, while pairs, tuples and classes add nothing of their own. So the vector
// {7, 9} takes 24 bytes: the count 2 and two values. A vector of bool is not packed and spends one
// byte per element.
TEST(ByteFormat, EachFieldKindHasItsBytesAndReadsBack) {
    expect_wire(true, hex("01"));
    expect_wire(false, hex("00"));
    expect_wire(std::uint8_t{0xA5}, hex("a5"));
    expect_wire('z', hex("7a"));
    expect_wire(std::uint16_t{0x1234}, hex("34 12"));
    expect_wire(std::int32_t{-2}, hex("fe ff ff ff"));
    expect_wire(std::uint32_t{0x01020304}, hex("04 03 02 01"));
    expect_wire(std::int64_t{-3}, hex("fd ff ff ff ff ff ff ff"));
    expect_wire(std::uint64_t{0x0102030405060708}, hex("08 07 06 05 04 03 02 01"));
    expect_wire(Narrow::b, hex("c3"));
    expect_wire(Wide::b, hex("fe ff ff ff"));
    expect_wire(std::string(), hex("00 00 00 00 00 00 00 00"));
    expect_wire(std::string("abc"), hex("03 00 00 00 00 00 00 00 61 62 63"));
    expect_wire(std::optional<std::uint64_t>(), hex("00"));
    expect_wire(std::optional<std::uint64_t>(5), hex("01 05 00 00 00 00 00 00 00"));
    expect_wire(std::optional<std::string>("xy"), Bytes().u8(1).str("xy"));
    expect_wire(std::vector<std::uint64_t>(), hex("00 00 00 00 00 00 00 00"));
    expect_wire(std::vector<std::uint64_t>{7, 9}, Bytes().u64(2).u64(7).u64(9));
    expect_wire(std::vector<std::uint8_t>{1, 2, 3}, Bytes().u64(3).hex("01 02 03"));
    expect_wire(std::vector<std::string>{"a", "bc"}, Bytes().u64(2).str("a").str("bc"));
    expect_wire(std::vector<bool>{true, false}, Bytes().u64(2).u8(1).u8(0));
    expect_wire(std::map<std::int32_t, std::string>(), hex("00 00 00 00 00 00 00 00"));
    // Entries travel in ascending key order.
    expect_wire(std::map<std::int32_t, std::string>{{5, "five"}, {-1, "m"}},
                Bytes().u64(2).i32(-1).str("m").i32(5).str("five"));
    expect_wire(std::pair<std::uint16_t, std::string>(3, "p"), Bytes().u16(3).str("p"));
    expect_wire(std::tuple<std::uint8_t, std::int32_t, bool>(9, 10, true), Bytes().u8(9).i32(10).u8(1));
    expect_wire(arch::Register(17), Bytes().u64(17));
    expect_wire(Outer{0x1111, "s", 0x2222, {0x3333}}, Bytes().u64(0x2222).u16(0x3333).u16(0x1111).str("s"));
    Derived derived;
    // Assigns the Outer part alone, with its values in member order; the flag is set separately.
    static_cast<Outer&>(derived) = {0x1111, "s", 0x2222, {0x3333}};
    derived.flag = true;
    expect_wire(derived, Bytes().u8(1).u64(0x2222).u16(0x3333).u16(0x1111).str("s"));
    expect_wire(std::vector<Inner>{{1}, {2}}, Bytes().u64(2).u16(1).u16(2));
}

// No padding or separator is written: the string's count starts right at byte 2, and the whole
// takes 2 + 10 + 1 = 13 bytes.
TEST(ByteFormat, ValuesFollowEachOtherWithNothingBetween) {
    util::serializer_string out;
    util::serialize(out, std::uint16_t{1});
    util::serialize(out, std::string("ab"));
    util::serialize(out, std::optional<std::uint64_t>());
    EXPECT_EQ(dump(out.stream().str()), dump(Bytes().u16(1).str("ab").u8(0)));
}

// The writer sends 01 for true and for a present optional, so these inputs need bytes made by
// hand. A reader that compared with 1 would fail here.
TEST(ByteFormat, ReaderAcceptsWhatTheWriterNeverSends) {
    // Any non-zero byte is true, and a present optional.
    EXPECT_TRUE(decode<bool>(hex("02")));
    EXPECT_TRUE(decode<bool>(hex("ff")));
    EXPECT_EQ(decode<std::optional<std::uint16_t>>(hex("02 07 00")), std::optional<std::uint16_t>(7));
    // Enumeration values are kept as they come.
    EXPECT_EQ(static_cast<std::uint8_t>(decode<Narrow>(hex("07"))), 7);
    EXPECT_EQ(static_cast<std::int32_t>(decode<Wide>(hex("99 00 00 00"))), 0x99);
    // Bytes after the value are ignored.
    EXPECT_EQ(decode<std::uint16_t>(hex("01 02 03 04")), 0x0201);
}

// The count is the number of entries sent, not of distinct keys: three entries give a map of two.
// The keys also arrive out of order, 4 before 2, and are accepted.
TEST(ByteFormat, MapKeepsTheFirstOccurrenceOfARepeatedKey) {
    const auto map = decode<std::map<std::int32_t, std::string>>(
        Bytes().u64(3).i32(4).str("first").i32(2).str("other").i32(4).str("third"));
    EXPECT_EQ(map, (std::map<std::int32_t, std::string>{{2, "other"}, {4, "first"}}));
}

TEST(ByteFormat, ReadingReplacesWhatTheTargetHeld) {
    // In order: a list with the one element 8, an empty map, and an absent optional. The targets
    // start filled, so a reader that appended would leave {1, 2, 3, 8} in the list.
    util::deserializer_string in(Bytes().u64(1).u64(8).u64(0).u8(0));
    std::vector<std::uint64_t> list{1, 2, 3};
    std::map<std::int32_t, std::string> map{{1, "x"}};
    std::optional<std::uint64_t> optional(4);
    util::deserialize(in, list);
    util::deserialize(in, map);
    util::deserialize(in, optional);
    EXPECT_EQ(list, std::vector<std::uint64_t>{8});
    EXPECT_TRUE(map.empty());
    EXPECT_FALSE(optional.has_value());
}

// A read that runs out of bytes does not throw; it marks the reader invalid, and the following
// read throws. After the last read of a message there is no following one, so the caller has to
// ask is_valid() or check_stream_state().
TEST(ByteFormat, ShortReadIsReportedByTheNextRead) {
    {
        util::deserializer_string in(Bytes().u64(0x1122334455667788));
        std::uint64_t value = 0;
        util::deserialize(in, value);
        EXPECT_EQ(value, 0x1122334455667788u);
        EXPECT_TRUE(in.is_valid());
    }
    {
        util::deserializer_string in(hex("01 02 03 04 05"));
        std::uint64_t value = 0;
        EXPECT_NO_THROW(util::deserialize(in, value));
        // Five of eight bytes arrived and filled the low end; the upper three are still 0 from the
        // initial value. After a short read the target may thus be partly overwritten.
        EXPECT_EQ(value, 0x0504030201u);
        EXPECT_FALSE(in.is_valid());
        EXPECT_THROW(in.check_stream_state(), util::deserialize_error);
        try {
            util::deserialize(in, value);
            ADD_FAILURE() << "the read after a short one passed";
        } catch (const util::deserialize_error& e) {
            EXPECT_STREQ(e.what(), "I/O operation failed");
        }
    }
    {
        // An empty reply: the first read leaves its target as it was, the second throws.
        util::deserializer_string in;
        // Starts non-zero so that an overwrite with 0 would be noticed.
        std::uint32_t value = 42;
        bool flag = true;
        EXPECT_NO_THROW(util::deserialize(in, value));
        EXPECT_EQ(value, 42u);
        EXPECT_THROW(util::deserialize(in, flag), util::deserialize_error);
        // The throwing read also leaves its target alone.
        EXPECT_TRUE(flag);
    }
}

// Passes the reader and the writer as references to their abstract bases, so serialize and
// deserialize must work without knowing the concrete stream class.
TEST(ByteFormat, ReadsTheSameThroughEveryKindOfReader) {
    const std::string bytes = Bytes().u64(0x2222).u16(0x3333).u16(0x1111).str("s");
    const Outer expected{0x1111, "s", 0x2222, {0x3333}};

    // A string stream cannot be copied, so the reader works on this very object, which has to
    // outlive it.
    std::istringstream borrowed(bytes);
    util::deserializer_stream over_stream(borrowed);
    util::deserializer& abstract_reader = over_stream;
    Outer through_abstract;
    util::deserialize(abstract_reader, through_abstract);
    EXPECT_EQ(through_abstract, expected);

    std::ostringstream written;
    util::serializer_stream writer(written);
    util::serializer& abstract_writer = writer;
    util::serialize(abstract_writer, expected);
    EXPECT_EQ(dump(written.str()), dump(bytes));
}

}  // namespace
}  // namespace tormo::test
