// The reader over a view of the bytes, which answers are read with, against the stream
// reader whose behaviour the byte format defines: the same values, the same bytes taken
// and the same failures, also where it reads a group of fields with one bounds check or
// builds a list in place.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "arch/register.h"
#include "tests/cpp/util/wire_bytes.h"
#include "util/codec.h"

namespace tormo::test {
namespace {

// Fixed wire size: read as one group from a view when all its bytes are there.
struct Fixed {
    // On the wire 8 + 1 + 2 = 11 bytes without padding, whatever sizeof says. The sizes in the
    // tests below rest on this.
    std::uint64_t a = 0;
    bool flag = false;
    std::uint16_t b = 0;
    static auto wire(auto& self) { return std::tie(self.a, self.flag, self.b); }
};
// A group within a group, 4 + 11 + 1 = 16 bytes on the wire.
struct Nested {
    std::uint32_t head = 0;
    Fixed inner;
    std::uint8_t tail = 0;
    static auto wire(auto& self) { return std::tie(self.head, self.inner, self.tail); }
};
// Also 11 bytes, as the register travels as an 8-byte id. Its size is fixed, but the id can be
// refused halfway through the group, after the bounds check has passed.
struct WithRegister {
    std::uint8_t before = 0;
    arch::Register reg{0};
    std::uint16_t after = 0;
    static auto wire(auto& self) { return std::tie(self.before, self.reg, self.after); }
};
// Its size depends on the content, so it cannot be read as one group, although the Fixed values
// inside it can.
struct Varying {
    std::string name;
    std::optional<Fixed> maybe;
    std::vector<Fixed> list;
    static auto wire(auto& self) { return std::tie(self.name, self.maybe, self.list); }
};

// What a series of reads gave: each value as the writer puts it, then what stopped the
// reads, and how many bytes were left.
template <class... Ts>
struct Script {
    // Templated on the reader so that its static type reaches deserialize, which chooses the
    // view's own paths by it.
    template <class Reader>
    static std::string run(Reader& in) {
        std::string outcome;
        std::tuple<Ts...> values{util::details::default_value<Ts>()...};
        try {
            // The comma fold runs from left to right and adds a value to the text only after its
            // read returned. When a read throws, the text therefore shows how many came through.
            std::apply(
                [&](auto&... value) {
                    ((util::deserialize(in, value), outcome += dump(encode_value(value)) + " | "), ...);
                },
                values);
            outcome += "no failure";
        } catch (const std::exception& e) {
            // typeid on the reference gives the dynamic type, so two readers that throw different
            // classes with the same message still differ.
            outcome += std::string(typeid(e).name()) + " " + e.what();
            // What the failed read left in the values.
            std::apply([&](auto&... value) { ((outcome += " / " + dump(encode_value(value))), ...); }, values);
        }
        // The bytes left are part of the result: equal values are not enough if one reader took
        // more input than the other.
        return outcome + ", valid " + std::to_string(in.is_valid()) + ", left " + std::to_string(in.bytes_left());
    }

    // Values are compared by their encoding, which spares the test types an equality operator and
    // a printer. The stream writer is used for both readers, so a difference comes from the
    // reading.
    template <class T>
    static std::string encode_value(const T& value) {
        util::serializer_string out;
        util::serialize(out, value);
        return out.stream().str();
    }
};

// One payload and the same script bound to each of the two reader types.
struct Case {
    const char* name;
    std::string bytes;
    std::function<std::string(util::deserializer_view&)> through_view;
    std::function<std::string(util::deserializer_string&)> through_stream;
};

// Both lambdas run the same Script, each with its concrete reader type and not the common base.
template <class... Ts>
Case reads(const char* name, const Bytes& bytes) {
    return {name, bytes.str(), [](util::deserializer_view& in) { return Script<Ts...>::run(in); },
            [](util::deserializer_string& in) { return Script<Ts...>::run(in); }};
}

TEST(ViewReader, ReadsAndFailsAsTheStreamReaderDoes) {
    // The flag byte is 2, neither 0 nor 1, so both readers must also agree on how such a bool is
    // taken.
    const Bytes fixed = Bytes().u64(0x1122334455667788).u8(2).u16(0x0304);
    const Bytes nested = Bytes().u32(9).then(fixed).u8(7);
    // No expected values are written here, since the stream reader's result is the expectation.
    // The cuts fall at chosen places: "list cut inside its last field" promises one group of 11
    // bytes and brings 10, so one byte of b is missing. A trailing one-byte read shows the state
    // that the first read left behind. The map repeats key 1 with another group, so both readers
    // must settle the duplicate alike.
    const std::vector<Case> cases{
        reads<Fixed, std::uint8_t>("whole group, then a byte", Bytes().then(fixed).u8(5)),
        reads<Nested>("nested group with trailing bytes", Bytes().then(nested).hex("ee ff")),
        reads<Fixed, std::uint8_t>("group cut inside its second field", Bytes().u64(1)),
        reads<Fixed, std::uint8_t>("group cut inside its first field", hex("01 02 03")),
        reads<Nested, std::uint8_t>("nested group cut inside the inner group", Bytes().u32(9).u64(1).u8(1)),
        reads<std::uint64_t, std::uint8_t>("integer from five bytes", hex("01 02 03 04 05")),
        reads<std::uint32_t, bool>("empty input", Bytes()),
        reads<WithRegister, std::uint8_t>("known register in a group", Bytes().u8(1).u64(16).u16(2).u8(3)),
        reads<WithRegister, std::uint8_t>("unknown register in a group", Bytes().u8(1).u64(5000).u16(2).u8(3)),
        reads<std::vector<Fixed>>("list of groups", Bytes().u64(2).then(fixed).then(fixed)),
        reads<std::vector<Fixed>>("list cut inside its second group", Bytes().u64(2).then(fixed).u64(1)),
        reads<std::vector<Fixed>, std::uint8_t>("list cut inside its last field", Bytes().u64(1).u64(1).u8(1).u8(4)),
        reads<std::vector<WithRegister>>("list with an unknown register in its second element",
                                         Bytes().u64(2).u8(1).u64(0).u16(2).u8(1).u64(927).u16(2)),
        reads<std::vector<Varying>>("list of varying elements",
                                    Bytes().u64(2).str("a").u8(1).then(fixed).u64(0).str("").u8(0).u64(1).then(fixed)),
        reads<std::vector<Varying>>("list of varying elements cut in the second",
                                    Bytes().u64(2).str("a").u8(0).u64(0).u64(3)),
        reads<std::map<std::uint16_t, Fixed>>(
            "map of groups with a repeated key",
            Bytes().u64(3).u16(1).then(fixed).u16(0).then(fixed).u16(1).u64(5).u8(0).u16(6)),
        reads<std::string, std::vector<std::uint8_t>>("string and bytes", Bytes().str("abc").u64(2).hex("ff 00")),
        reads<std::string>("string count beyond the bytes", Bytes().u64(4).raw("abc")),
        reads<std::uint64_t, std::string>("empty string after a short read", hex("01 02 03")),
        reads<std::vector<bool>>("list of bools", Bytes().u64(3).hex("00 02 01")),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two separate readers over the same bytes, so neither moves the other's position.
        util::deserializer_view view(c.bytes);
        util::deserializer_string stream(c.bytes);
        EXPECT_EQ(c.through_view(view), c.through_stream(stream));
    }
}

TEST(ViewReader, ListReservesOnceAndNoMoreThanTheBytesLeftCouldHold) {
    {
        // Reserved for the count at once: growing one by one would end at 1024.
        const std::string bytes = Bytes().u64(1000).zeros(1000 * 11);
        util::deserializer_view in(bytes);
        std::vector<Fixed> list;
        // 11000 bytes are left after the count and a group needs 11, so the room for 1000 is
        // justified by the input and can be reserved exactly.
        util::deserialize(in, list);
        EXPECT_EQ(list.size(), 1000u);
        EXPECT_EQ(list.capacity(), 1000u);
    }
    // Far more than any of these payloads could hold, so the room must follow from the bytes left
    // and not from the count.
    constexpr std::uint64_t huge = std::uint64_t{1} << 40;
    {
        // Two groups of 11 bytes arrive out of 2^40; the failed third may double the room.
        const std::string bytes = Bytes().u64(huge).zeros(22).u8(1);
        util::deserializer_view in(bytes);
        std::vector<Fixed> list;
        EXPECT_THROW(util::deserialize(in, list), util::deserialize_error);
        // 23 bytes follow the count, enough for 2 whole groups with 1 byte over. The third group
        // fails and is not left in the list.
        EXPECT_EQ(list.size(), 2u);
        EXPECT_LE(list.capacity(), 4u);
    }
    {
        // A string takes at least its 8-byte count: 24 bytes hold no more than 3.
        const std::string bytes = Bytes().u64(huge).zeros(24);
        util::deserializer_view in(bytes);
        std::vector<std::string> list;
        EXPECT_THROW(util::deserialize(in, list), util::deserialize_error);
        // The zeros are three counts of 0, hence three empty strings. The fourth finds no bytes
        // and is not kept.
        EXPECT_EQ(list.size(), 3u);
        // Room for 3, doubled at most once for the element that failed.
        EXPECT_LE(list.capacity(), 6u);
    }
}

// The bytes that a read stopped by a register id the table does not know leaves, through
// each reader.
struct UnknownRegisterCase {
    const char* name;
    std::string bytes;
    std::function<std::uint64_t(util::deserializer_view&)> through_view;
    std::function<std::uint64_t(util::deserializer_string&)> through_stream;
    // Written out by hand for each case, so the two readers are checked against a number and not
    // merely against each other.
    std::uint64_t left;  // the bytes after the unknown id
};

template <class T>
struct ReadStoppedByRegister {
    // Gives the bytes left once the read has thrown. EXPECT_THROW only records a missing or
    // different exception, so the count is returned in that case too.
    template <class Reader>
    static std::uint64_t run(Reader& in) {
        T value{util::details::default_value<T>()};
        EXPECT_THROW(util::deserialize(in, value), std::out_of_range);
        return in.bytes_left();
    }
};

// Binds one type and payload to both readers, together with the remainder they must agree on.
template <class T>
UnknownRegisterCase unknown_register(const char* name, const Bytes& bytes, std::uint64_t left) {
    return {name, bytes.str(), [](util::deserializer_view& in) { return ReadStoppedByRegister<T>::run(in); },
            [](util::deserializer_string& in) { return ReadStoppedByRegister<T>::run(in); }, left};
}

TEST(ViewReader, AnUnknownRegisterLeavesTheBytesUpToItTaken) {
    // Both ids take 8 bytes on the wire. The table knows 16 and does not know 5000.
    const Bytes unknown = Bytes().u64(5000);
    const Bytes known = Bytes().u64(16);
    const Bytes group = Bytes().u8(1).then(known).u16(2);
    // A reader that checks a whole group at once must still stop right after the bad id. In
    // "group", 1 + 8 bytes are taken and 2 + 1 = 3 stay, while moving past the full 11 bytes first
    // would leave 1. In "third group of a list", the 2 bytes that end the broken group and the 11
    // of the fourth stay, which makes 13.
    const std::vector<UnknownRegisterCase> cases{
        unknown_register<arch::Register>("register alone", Bytes().then(unknown).u8(9), 1),
        unknown_register<WithRegister>("group", Bytes().u8(1).then(unknown).u16(2).u8(9), 3),
        unknown_register<std::tuple<std::uint32_t, WithRegister>>(
            "group inside a tuple", Bytes().u32(7).u8(1).then(unknown).u16(2).hex("aa bb"), 4),
        unknown_register<std::pair<arch::Register, std::uint64_t>>("pair led by the register",
                                                                   Bytes().then(unknown).u64(3), 8),
        unknown_register<std::vector<arch::Register>>("first of a list of registers",
                                                      Bytes().u64(3).then(unknown).then(known).then(known), 16),
        unknown_register<std::vector<arch::Register>>("last of a list of registers",
                                                      Bytes().u64(3).then(known).then(known).then(unknown), 0),
        unknown_register<std::vector<WithRegister>>(
            "third group of a list", Bytes().u64(4).then(group).then(group).u8(1).then(unknown).u16(2).then(group),
            2 + 11),
        unknown_register<std::map<std::uint8_t, WithRegister>>(
            "map value", Bytes().u64(2).u8(1).then(group).u8(2).u8(1).then(unknown).u16(2), 2),
        unknown_register<std::optional<WithRegister>>("present optional",
                                                      Bytes().u8(1).u8(1).then(unknown).u16(2).u8(4), 3),
    };
    for (const UnknownRegisterCase& c : cases) {
        SCOPED_TRACE(c.name);
        util::deserializer_view view(c.bytes);
        util::deserializer_string stream(c.bytes);
        EXPECT_EQ(c.through_view(view), c.left);
        EXPECT_EQ(c.through_stream(stream), c.left);
    }
}

TEST(ViewReader, RegistersEachClassTypeOnceWhateverTheListLength) {
    // Three elements of 16 zero bytes each, exactly what the count promises.
    const std::string bytes = Bytes().u64(3).zeros(3 * 16);
    util::deserializer_view in(bytes);
    std::vector<Nested> list;
    util::deserialize(in, list);
    ASSERT_EQ(list.size(), 3u);
    // One model for Nested and one for the Fixed inside it, not one per element. Reading a group
    // in one go must not skip the registration of the inner type.
    EXPECT_EQ(in.registry().size(), 2u);
    EXPECT_NE(in.registry().find(typeid(Nested).hash_code()), nullptr);
    EXPECT_NE(in.registry().find(typeid(Fixed).hash_code()), nullptr);
}

TEST(BufferWriter, WritesTheBytesOfTheStreamWriter) {
    // Fills the optional and the list, so that strings, flags, counts and groups all pass through
    // both writers.
    const Varying value{"name", Fixed{1, true, 2}, {Fixed{3, false, 4}}};
    util::serializer_buffer buffer;
    util::serializer_string stream;
    util::serialize(buffer, value);
    util::serialize(stream, value);
    EXPECT_EQ(dump(buffer.bytes()), dump(stream.stream().str()));
    // Varying and Fixed. The string, the optional and the vector add no models of their own.
    EXPECT_EQ(buffer.registry().size(), 2u);
    EXPECT_EQ(buffer.take_bytes(), stream.stream().str());
}

}  // namespace
}  // namespace tormo::test
