// The marker and memory-range grammars as tables of texts: what each accepted text
// gives, and that each refused one fails with the message that quotes it whole.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "taint/marker_parser.h"

namespace tormo::taint::marker_parser {

// Readable failures.
void PrintTo(const RegSpan& span, std::ostream* out) {
    *out << "(" << span.name << ", " << span.begin << ", " << span.end << ", " << span.with_slice << ", "
         << span.end_included << ")";
}
// The enumerations are cast to numbers because scoped ones have no stream output. Both printers
// stand outside the unnamed namespace: GoogleTest finds them by argument-dependent lookup, which
// does not look into one.
void PrintTo(const MemRange& range, std::ostream* out) {
    *out << "(type " << static_cast<std::uint32_t>(range.type) << ", segment "
         << static_cast<std::uint32_t>(range.segment_register) << ", " << range.segment_value << ", " << range.offset
         << ", " << range.size << ")";
}

namespace {

using std::string_literals::operator""s;

constexpr auto logical = MemType::logical;
constexpr auto linear = MemType::linear;
constexpr auto physical = MemType::physical;

// A register without a slice: both bounds stay 0 and with_slice is false. This differs from
// `rax[0]`, which is included("rax", 0, 0) and has with_slice set.
RegSpan whole(const std::string& name) { return {name, 0, 0, false, false}; }
// A slice closed by `]`: `rax[0:3]` means the four bytes 0 to 3. A single byte such as `rbx[7]`
// has 7 as both bounds.
RegSpan included(const std::string& name, std::uint32_t begin, std::uint32_t end) {
    return {name, begin, end, true, true};
}
// A slice closed by `[` leaves its end out. The end is stored as written, so `eax[2:4[` keeps 4
// and means bytes 2 and 3; code that uses the span must look at end_included.
RegSpan excluded(const std::string& name, std::uint32_t begin, std::uint32_t end) {
    return {name, begin, end, true, false};
}
// The last three arguments are all integers, so swapping them would compile: selector value, then
// offset, then size.
MemRange memory(MemType type, SegReg segment, std::uint16_t value, std::uint64_t offset, std::uint64_t size) {
    return {type, segment, value, offset, size};
}

// A marker is its name and a pair of lists, registers first and memory ranges second.
struct Accepted {
    std::string text;
    Marker marker;
};

// Registers and memory ranges land in separate lists, each in text order; how they were
// interleaved is lost. A missing size becomes 1, and a missing segment becomes ds in logical
// memory. A numeric selector goes to segment_value and leaves the segment undefined:
// `[0x23:0x1000;2]` gives 35, 4096 and 2. Without a selector, `[0x12345]` keeps offset 74565 and
// gets segment_value 0x2345, which is 9029.
TEST(MarkerParser, AcceptedTextsGiveTheirItemsInTextOrder) {
    const std::vector<Accepted> cases = {
        {"m:{rax}", {"m", {{whole("rax")}, {}}}},
        {" \t\n\v\f\r taint1 : { rax[0:3] , [phy:0x1000;8] } \r\n",
         {"taint1", {{included("rax", 0, 3)}, {memory(physical, SegReg::ds, 0, 4096, 8)}}}},
        {"m:{eax[2:4[, rbx[7], [0x23:0x1000;2], xmm0}",
         {"m",
          {{excluded("eax", 2, 4), included("rbx", 7, 7), whole("xmm0")},
           {memory(logical, SegReg::undefined, 35, 4096, 2)}}}},
        {"m:{[lin:4096;8], [fs:0x20;4]}",
         {"m", {{}, {memory(linear, SegReg::ds, 0, 4096, 8), memory(logical, SegReg::fs, 0, 32, 4)}}}},
        // The segment numbers: gs before fs.
        {"m:{[ds:1],[cs:2],[gs:3],[fs:4],[es:5],[ss:6]}",
         {"m",
          {{},
           {memory(logical, SegReg::ds, 0, 1, 1), memory(logical, SegReg::cs, 0, 2, 1),
            memory(logical, SegReg::gs, 0, 3, 1), memory(logical, SegReg::fs, 0, 4, 1),
            memory(logical, SegReg::es, 0, 5, 1), memory(logical, SegReg::ss, 0, 6, 1)}}}},
        // Without selector, segment_value holds the low 16 bits of the offset.
        {"m:{[ds:0x10;4], [16;4], [0x12345]}",
         {"m",
          {{},
           {memory(logical, SegReg::ds, 0, 16, 4), memory(logical, SegReg::ds, 16, 16, 4),
            memory(logical, SegReg::ds, 9029, 74565, 1)}}}},
        // Sixteen hexadecimal digits, leading zeros included; decimal zeros are free.
        {"m:{[0x0000000000000001], [0xFFFFffffFFFFffff;000012]}",
         {"m",
          {{}, {memory(logical, SegReg::ds, 1, 1, 1), memory(logical, SegReg::ds, 0xFFFF, 0xFFFFFFFFFFFFFFFF, 12)}}}},
        {"m:{[18446744073709551615]}", {"m", {{}, {memory(logical, SegReg::ds, 0xFFFF, 18446744073709551615u, 1)}}}},
        // Names and byte numbers are not checked against any register.
        {"m:{foo_1[9:200], R2D2[3:3], x[0:1[}",
         {"m", {{included("foo_1", 9, 200), included("R2D2", 3, 3), excluded("x", 0, 1)}, {}}}},
        // The largest values that fit their fields.
        {"m:{rax[4294967295], rbx[0:0xFFFFFFFF[, [65535:0x10], [0xffff:0]}",
         {"m",
          {{included("rax", 4294967295, 4294967295), excluded("rbx", 0, 4294967295)},
           {memory(logical, SegReg::undefined, 65535, 16, 1), memory(logical, SegReg::undefined, 65535, 0, 1)}}}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const Marker marker = parse(text);
        // The three parts are compared one by one, so a failure shows which of them differs.
        EXPECT_EQ(marker.first, expected.first);
        EXPECT_EQ(marker.second.first, expected.second.first);
        EXPECT_EQ(marker.second.second, expected.second.second);
    }
}

// Every refusal carries the same message, with the whole text between quotes.
template <class Parse>
void expect_refused(Parse parse_text, const std::string& prefix, const std::vector<std::string>& texts) {
    // Both parsers go through here with their own prefix. An exception other than ParseError is
    // not caught and fails the calling test.
    for (const auto& text : texts) {
        // PrintToString escapes control characters, so a NUL or a tab shows up in the trace.
        SCOPED_TRACE(testing::PrintToString(text));
        try {
            parse_text(text);
            // Records the failure without leaving the loop, so the remaining texts are still
            // tried.
            ADD_FAILURE() << "accepted";
        } catch (const ParseError& error) {
            // Uses message() and not what(), because a C string would end at the first NUL of the
            // quoted text.
            EXPECT_EQ(error.message(), prefix + "'" + text + "'");
        }
    }
}

// Many rows differ in one detail from an accepted text. `rax[3:3]` is one byte, but `rax[3:3[` is
// empty and refused; `phy` is accepted and `PHY` is not. Seventeen hexadecimal digits are refused
// even when the value is 1. The numeric limits are tried one step beyond: 4294967296 would be cut
// to 0 in 32 bits, and 65536 to 0 in 16 bits.
TEST(MarkerParser, RefusedTextsFailWithTheMessageQuotingThem) {
    // The rows with a NUL need the `s` suffix. A plain literal converts to std::string only up to
    // its first NUL, so the first of them would turn into `m:{rax}`, which is accepted.
    expect_refused(parse, "Invalid input for marker parser: ",
                   {
                       "",
                       "   ",
                       "m:{}",
                       "m:{rax,}",
                       "m:{,rax}",
                       "m{rax}",
                       "m:rax",
                       "m:{rax",
                       "1m:{rax}",
                       "_m:{rax}",
                       "m:{r.x}",
                       "m:{1ax}",
                       "m:{rax[3[}",
                       "m:{rax[3:3[}",
                       "m:{rax[3:2]}",
                       "m:{rax[3:2[}",
                       "m:{rax[0X3]}",
                       "m:{rax[]}",
                       "m:{rax[1:]}",
                       "m:{rax[1}",
                       "m:{[PHY:0x10]}",
                       "m:{[DS:0x10]}",
                       "m:{[phy 0x10]}",
                       "m:{[phy:0x10;]}",
                       "m:{[phy:]}",
                       "m:{[0x23:]}",
                       "m:{[]}",
                       "m:{[0x]}",
                       "m:{[-1]}",
                       "m:{[+1]}",
                       "m:{[phy:fs:0x10]}",
                       "m:{[fs:phy:0x10]}",
                       "m:{[phy:0x23:0x10]}",
                       "m:{[1:2:3]}",
                       "m:{[1;2;3]}",
                       "m:{[0x00000000000000001]}",
                       "m:{[18446744073709551616]}",
                       "m:{rax} x",
                       "a:{rax} b:{rbx}",
                       // No whitespace inside a name or a number.
                       "m:{r ax}",
                       "m:{[0x 10]}",
                       "m:{[0 x10]}",
                       "m:{[1 0]}",
                       // Bytes above 127 are neither letters nor whitespace.
                       "m:{r\xC3\xA9x}",
                       "m:\xC2\xA0{rax}",
                       // Numbers that would be stored cut: a slice byte above 32 bits, a
                       // selector above 16 bits.
                       "m:{rax[4294967296]}",
                       "m:{rax[4294967297]}",
                       "m:{rax[0:4294967296]}",
                       "m:{rax[0:0x100000000[}",
                       "m:{[65536:0x10]}",
                       "m:{[0x10000:0]}",
                       // A NUL is no token: refused, and quoted whole.
                       "m:{rax}\0"s,
                       "m:{r\0ax}"s,
                       "\0m:{rax}"s,
                   });
}

// This grammar has neither a space prefix nor a selector, so the results here are logical ranges
// in ds with segment_value 0. The same text `[0x12345]` gets 9029 there when it is an item of a
// marker. The limits on numbers are those of the marker grammar: sixteen hexadecimal digits and 64
// bits.
TEST(AddressParser, AcceptsAnOffsetAndASizeOnly) {
    const std::vector<std::pair<std::string, MemRange>> cases = {
        {"[0x1000]", memory(logical, SegReg::ds, 0, 4096, 1)},
        {" [ 4096 ; 16 ] ", memory(logical, SegReg::ds, 0, 4096, 16)},
        // Unlike a memory item of a marker, segment_value stays 0.
        {"[0x12345]", memory(logical, SegReg::ds, 0, 74565, 1)},
        {"[18446744073709551615;0xFFFFFFFFFFFFFFFF]",
         memory(logical, SegReg::ds, 0, 18446744073709551615u, 0xFFFFFFFFFFFFFFFF)},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_address(text), expected);
    }
    // Texts that would be fine inside a marker, such as `[phy:0x1000]`, are refused here, and so
    // is a whole marker.
    expect_refused(parse_address, "Invalid input for address parser: ",
                   {"", "[phy:0x1000]", "[ds:0x10]", "[0x23:0x10]", "0x1000", "[0x1000;]", "[]", "[0x1000] x",
                    "m:{[0x1000]}", "[18446744073709551616]", "[0x00000000000000001]", "[1]\0"s});
}

// Catches the base class on purpose: callers that know just std::runtime_error still get the full
// text from what(), as long as it contains no NUL.
TEST(MarkerParser, MessageWithoutNulIsAlsoWhat) {
    try {
        parse("m:{rax[3[}");
        FAIL() << "accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid input for marker parser: 'm:{rax[3[}'");
    }
}

}  // namespace
}  // namespace tormo::taint::marker_parser
