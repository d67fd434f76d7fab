// Value types read from answers that a faulty or hostile server could send: counts far
// beyond the bytes sent end in "I/O operation failed" without allocating from them,
// unknown register ids in std::out_of_range; flag bytes and enumerations are carried as
// sent, never as a value that the type cannot hold.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "extracted/execution.h"
#include "extracted/memory_history.h"
#include "extracted/ossi.h"
#include "extracted/sequence.h"
#include "extracted/running_context.h"
#include "extracted/search.h"
#include "extracted/server.h"
#include "extracted/string.h"
#include "extracted/symbolic.h"
#include "extracted/taint_result.h"
#include "tests/cpp/util/codec_helpers.h"
#include "tests/cpp/util/wire_bytes.h"

namespace tormo::test {
namespace {

using namespace tormo::extracted;

// 2^34 needs more than 32 bits: cut to 32 bits it would become 0 and pass for an empty list.
constexpr std::uint64_t huge = std::uint64_t{1} << 34;
// The largest count makes size arithmetic wrap: adding 8 to 2^64-1 in 64 bits gives 7, which would
// look like a small request.
constexpr std::uint64_t all_ones = ~std::uint64_t{0};

// Reads one value from the bytes through the reader answers are read with, or through
// a string stream.
using Read = std::function<void(const std::string& bytes, bool through_view)>;

// The value type is hidden inside read, so one table can hold cases for many types. The bytes are
// owned by the case and outlive the reader that looks at them.
struct MalformedCase {
    const char* name;
    std::string bytes;
    Read read;
    // True means that the bytes are long enough but name a register that does not exist, so
    // std::out_of_range is expected in place of the read error.
    bool register_out_of_range = false;
};

template <class T>
Read reads() {
    // Each call starts from a fresh value and drops it afterwards; a case is judged only by the
    // exception that leaves this function.
    return [](const std::string& bytes, bool through_view) {
        T value{};
        if (through_view) {
            util::deserializer_view in(bytes);
            util::deserialize(in, value);
        } else {
            util::deserializer_string in(bytes);
            util::deserialize(in, value);
        }
    };
}

// One complete memory_access of 76 bytes, with linear address 4, valid physical address 5 and type
// 0 for a read. Placed behind a count that is too large, it lets the first element succeed so that
// the failure comes while reading the second.
Bytes access_bytes() {
    return Bytes().u64(1).u64(2).u64(3).u64(4).u16(0).u8(1).u8(1).u64(5).u64(6).u64(0).u64(7).u64(8);
}

TEST(MalformedValues, EndInAClearException) {
    using Accesses = std::vector<memory_access>;
    using AccessPage = PartialResult<memory_access, MemoryHistoryResumeKey>;
    // Most entries put a few plausible bytes behind a wrong count, so the reader gets under way
    // before the data runs out. The cases marked true supply the bytes of the bad entry in full;
    // cut short, they could fail with the read error before the identifier is looked up.
    const std::vector<MalformedCase> cases = {
        {"empty answer for a point", "", reads<execution_point>()},
        {"empty answer for a Context, then its count", "", reads<Context>()},
        {"point cut inside its run name", Bytes().u64(13).raw("Exec"), reads<execution_point>()},
        {"sequence cut inside the last instruction's last operand",
         // A default sequence_in_run takes 136 bytes.
         Bytes().zeros(136).u64(1).str("").u64(1).str("").str("m").u64(1).u64(4).raw("ra"),
         reads<sequence_instructions>()},
        {"Context entry count 2^34", Bytes().u64(1).u64(huge).u64(0).u64(1).hex("aa"), reads<Context>()},
        {"Context entry count 2^64-1", Bytes().u64(1).u64(all_ones), reads<Context>()},
        {"Context byte count 2^34", Bytes().u64(1).u64(1).u64(0).u64(huge).hex("aa bb"), reads<Context>()},
        {"Context byte count 2^64-1", Bytes().u64(1).u64(1).u64(0).u64(all_ones), reads<Context>()},
        {"Context cut one byte inside its last entry", Bytes().u64(1).u64(1).u64(0).u64(2).hex("aa"), reads<Context>()},
        {"list of accesses count 2^34", Bytes().u64(huge).then(access_bytes()), reads<Accesses>()},
        {"page of accesses count 2^64-1", Bytes().u64(all_ones).then(access_bytes()), reads<AccessPage>()},
        {"page of accesses one short, without its key", Bytes().u64(2).then(access_bytes()), reads<AccessPage>()},
        {"string accesses with a list count 2^64-1", Bytes().u64(1).u64(all_ones).u64(2),
         reads<dereferenced_string_accesses>()},
        {"mapped binary with an area count 2^34", Bytes().u64(1).str("b").u64(huge).u64(1).u64(2),
         reads<MappedBinary>()},
        {"trace infos count 2^64-1",
         Bytes().u64(1).u64(2).u64(0).u16(0).u8(1).u64(0).u64(0).u64(all_ones).i32(1).str("x"),
         reads<sequence_in_run>()},
        {"symbol with a name count 2^64-1", Bytes().u8(1).u64(all_ones).raw("src"), reads<Symbol>()},
        {"running context with a register count 2^64-1",
         Bytes().u64(all_ones).str("rax").u32(8).u64(1).str("").u8(0).u8(1), reads<running_context>()},
        {"running context with a chunk count 2^34", Bytes().zeros(40).u64(huge).u64(0).u16(0).u8(1),
         reads<running_context>()},
        {"memory chunk with a byte count 2^34", Bytes().u64(0).u16(0).u8(1).u8(1).u64(0).u64(huge).hex("aa bb"),
         reads<memory_page_chunk>()},
        {"memory chunk cut inside its bytes", Bytes().u64(0).u16(0).u8(1).u8(1).u64(0).u64(4).hex("aa bb"),
         reads<running_context_range>()},
        {"symbolic with a name count 2^64-1", Bytes().u64(all_ones).raw("ax"), reads<symbolic>()},
        {"logs count 2^64-1", Bytes().u64(all_ones).str("m").u8(1).str("").u64(0).i32(0), reads<std::vector<log>>()},
        {"search result with an item count 2^34", Bytes().u64(huge).u64(1).u64(2).u64(3), reads<search_result>()},
        {"taint map with a register count 2^64-1", Bytes().u64(all_ones).u64(0).u8(0).u64(1).u64(5), reads<TaintMap>()},
        {"taint map with a marker count 2^34", Bytes().u64(1).u64(0).u8(0).u64(huge).u64(5), reads<TaintMap>()},
        {"taint states count 2^34", Bytes().u64(huge).u64(1).u64(0).u64(0), reads<std::vector<TaintState>>()},
        {"taint change with a memory count 2^64-1", Bytes().u64(1).u64(0).u64(all_ones).u64(1).u64(2),
         reads<TaintChange>()},
        {"warnings count 2^64-1", Bytes().u64(0).u64(1).u64(all_ones).hex("01 00"), reads<TaintWarningState>()},
        {"unknown register in a Context", Bytes().u64(1).u64(1).u64(927).u64(1).hex("aa"), reads<Context>(), true},
        {"unknown register slice in a taint map", Bytes().u64(1).u64(927).u8(0).u64(0).u64(0), reads<TaintMap>(), true},
        {"unknown register slice in a taint diff", Bytes().u64(1).u64(all_ones).hex("01 00 08").u64(0).u64(0).u64(0),
         reads<TaintDiff>(), true},
        {"register id 2^64-1 in a Context", Bytes().u64(1).u64(1).u64(all_ones).u64(0), reads<Context>(), true},
    };
    for (const auto& c : cases) {
        // Both readers must fail in the same way, so every case runs once through each.
        for (const bool through_view : {true, false}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(through_view ? "view reader" : "string reader");
            // Any other exception, such as std::bad_alloc or std::length_error from reserving room
            // for a huge count, matches neither handler and fails the test.
            try {
                c.read(c.bytes, through_view);
                // This failure does not stop the function, so the remaining cases still run.
                ADD_FAILURE() << "no exception";
            } catch (const util::deserialize_error& e) {
                // The flag is checked in both handlers, so a case that ends in the other kind of
                // exception fails even though its message is right.
                EXPECT_FALSE(c.register_out_of_range);
                EXPECT_STREQ(e.what(), "I/O operation failed");
            } catch (const std::out_of_range& e) {
                EXPECT_TRUE(c.register_out_of_range);
                EXPECT_STREQ(e.what(), "The requested register id is out of range");
            }
        }
    }
}

TEST(MalformedValues, FlagBytesAboveOneReadAsTrueAndGoBackAsOne) {
    const auto symbol = decode<Symbol>(Bytes().u8(2).str("").u64(0).str("").str("").u32(0));
    EXPECT_TRUE(symbol.valid);
    // The flag is the first byte of a symbol on the wire. It came in as 2 and must leave as 01,
    // since a bool keeps only true or false.
    EXPECT_EQ(dump(encode(symbol).substr(0, 1)), "01");

    // 0x80 has its lowest bit clear, so a reader that tested just that bit would report false.
    const auto key = decode<MemoryHistoryResumeKey>(Bytes().u8(0x80).u64(1).u64(2));
    EXPECT_TRUE(key.has_row_id);

    const auto string = decode<String>(Bytes().u64(1).str("s").u64(2).u64(3).u64(4).u16(0).u8(1).u64(5).u8(2));
    EXPECT_TRUE(string.is_utf16);
    // is_utf16 is the last byte of a string value, hence the substring from size() - 1.
    EXPECT_EQ(dump(encode(string).substr(encode(string).size() - 1)), "01");
}

TEST(MalformedValues, FlagBytesAboveOneCountAsSetInTheLookUps) {
    running_context context;
    // After 40 zero bytes comes one chunk: linear address 0x1000, the flag 0x80 with physical
    // offset 0x2000, the single content byte 5a, and a second list of one byte, 0x02. Both odd
    // flag bytes have to count as set for the look-ups below to succeed.
    util::deserializer_string in(
        Bytes().zeros(40).u64(1).u64(0x1000).u16(0).u8(1).u8(0x80).u64(0x2000).u64(1).hex("5a").u64(1).u8(0x02));
    util::deserialize(in, context);
    EXPECT_TRUE(context.is_paged(VirtualAddress(0x1000)));
    // The expected address is built with a true flag, so equality also needs 0x80 to have been
    // turned into true.
    EXPECT_EQ(context.physical_address(VirtualAddress(0x1000)), PhysicalAddress(0x2000));
    EXPECT_EQ(context.read_byte(VirtualAddress(0x1000)), 0x5A);
}

TEST(MalformedValues, EnumerationValuesOutsideTheirTablesAreCarriedAsSent) {
    // The named segment registers used in these tests stop at 7 for ss, so 9 has no name here. It
    // must survive reading and writing unchanged and not fall back to a default.
    const auto address = decode<VirtualAddress>(Bytes().u64(1).u16(2).u8(9));
    EXPECT_EQ(static_cast<std::uint8_t>(address.segment_register), 9);
    EXPECT_EQ(dump(encode(address)), dump(Bytes().u64(1).u16(2).u8(9)));

    // The 5 after the size 6 is the access type, one above execution at 4. Code that switches on
    // the type has to allow for a value that none of the five accessors recognises.
    const Bytes access = Bytes().u64(1).u64(2).u64(3).u64(4).u16(0).u8(1).u8(1).u64(5).u64(6).u64(5).u64(7).u64(8);
    const auto read = decode<memory_access>(access);
    EXPECT_EQ(static_cast<std::uint64_t>(read.type), 5u);
    EXPECT_FALSE(read.read() || read.write() || read.allocation() || read.free() || read.execution());
    EXPECT_EQ(dump(encode(read)), dump(access));

    // The direction is the last byte, after the take count of 1 and the 17-byte key. It stays 7
    // and is not reduced to ascending or descending.
    const auto query = decode<PartialQuery<MemoryHistoryResumeKey>>(Bytes().u64(1).u8(0).u64(2).u64(3).u8(7));
    EXPECT_EQ(static_cast<std::uint8_t>(query.direction), 7);
}

}  // namespace
}  // namespace tormo::test
