// Answers that a faulty or hostile server could send: each ends in a clear exception,
// without allocating from the counts it carries (the sanitizer build would stop on a
// huge allocation) and in time bounded by the bytes that came.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "arch/register.h"
#include "tests/cpp/util/wire_bytes.h"
#include "util/codec.h"

namespace tormo::test {
namespace {

// As a count of 8-byte elements, 2^34 asks for 128 GiB, yet the product still fits in 64 bits, so
// this tests the size itself and not wrap-around.
constexpr std::uint64_t huge = std::uint64_t{1} << 34;
// The largest count wraps in simple arithmetic: adding 1 gives 0, and multiplying by 8 gives 2^64
// - 8.
constexpr std::uint64_t all_ones = ~std::uint64_t{0};

// The two accepted endings, one for input that runs out and one for a complete register id that is
// not known.
enum class Outcome { io_failure, register_out_of_range };

// One payload with the read to try on it and the ending it must have. The case owns its bytes, so
// a reader made inside the loop can refer to them.
struct MalformedCase {
    const char* name;
    std::string bytes;
    // Takes the base reader, so that one table serves the string, view and stream readers.
    std::function<void(util::deserializer&)> read;
    Outcome outcome;
};

// Reads a T through the reader's own type: a view reader takes its fast paths only when
// the code knows it holds one.
template <class T>
void read_one(util::deserializer& in) {
    T value = util::details::default_value<T>();
    // The cast gives null for the other two readers, which then go through the base overload.
    if (auto* view = dynamic_cast<util::deserializer_view*>(&in)) {
        util::deserialize(*view, value);
    } else {
        util::deserialize(in, value);
    }
}

// Hides T behind a common function type, so that reads of different types fit in one vector.
template <class T>
std::function<void(util::deserializer&)> reads() {
    return [](util::deserializer& in) { read_one<T>(in); };
}

// Reads two values, so that a shortfall in the first is reported by the second.
template <class T>
std::function<void(util::deserializer&)> reads_then_more() {
    // With 01 02 03, the 8-byte integer gets only three bytes and does not throw by itself. The
    // one-byte read after it meets the failed reader and throws.
    return [](util::deserializer& in) {
        read_one<T>(in);
        read_one<std::uint8_t>(in);
    };
}

// Built anew for each test. Counts and register ids take 8 bytes, so "cut inside the last string"
// promises 5 bytes and brings 2. In the register vector, id 3 is accepted and 927 is the one that
// stops the read.
std::vector<MalformedCase> malformed_cases() {
    using Strings = std::vector<std::string>;
    using Numbers = std::vector<std::uint64_t>;
    using Map = std::map<std::int32_t, std::string>;
    using Registers = std::vector<arch::Register>;
    const auto io = Outcome::io_failure;
    return {
        {"empty input for a string", "", reads<std::string>(), io},
        {"empty input for a vector, then more", "", reads_then_more<Numbers>(), io},
        {"truncated integer, then more", hex("01 02 03"), reads_then_more<std::uint64_t>(), io},
        {"count cut short for a string", hex("03 00 00"), reads<std::string>(), io},
        {"cut inside the last string", Bytes().u64(5).raw("ab"), reads<std::string>(), io},
        {"cut inside the last string of a vector", Bytes().u64(2).str("one").u64(4).raw("tw"), reads<Strings>(), io},
        {"string count 2^34", Bytes().u64(huge).raw("abc"), reads<std::string>(), io},
        {"string count 2^64-1", Bytes().u64(all_ones).raw("abc"), reads<std::string>(), io},
        {"vector count 2^34", Bytes().u64(huge).u64(1).u64(2), reads<Numbers>(), io},
        {"vector count 2^64-1", Bytes().u64(all_ones).u8(1), reads<Numbers>(), io},
        {"byte vector count 2^34", Bytes().u64(huge).hex("01 02"), reads<std::vector<std::uint8_t>>(), io},
        {"byte vector one byte short", Bytes().u64(3).hex("01 02"), reads<std::vector<std::uint8_t>>(), io},
        {"vector of strings count 2^64-1", Bytes().u64(all_ones).str("x"), reads<Strings>(), io},
        {"vector of strings whose string count is 2^64-1", Bytes().u64(1).u64(all_ones).raw("x"), reads<Strings>(), io},
        {"map count 2^34", Bytes().u64(huge).i32(1).str("a"), reads<Map>(), io},
        {"map count 2^64-1", Bytes().u64(all_ones), reads<Map>(), io},
        {"vector one element short", Bytes().u64(2).u64(1), reads<Numbers>(), io},
        {"vector cut inside its last element", Bytes().u64(2).u64(1).hex("02 00 00"), reads<Numbers>(), io},
        {"optional flag 2 with nothing after it, then more", hex("02"), reads_then_more<std::optional<std::uint32_t>>(),
         io},
        {"unknown register id", Bytes().u64(5000), reads<arch::Register>(), Outcome::register_out_of_range},
        {"register id 2^64-1", Bytes().u64(all_ones), reads<arch::Register>(), Outcome::register_out_of_range},
        {"unknown register id in a vector", Bytes().u64(2).u64(3).u64(927), reads<Registers>(),
         Outcome::register_out_of_range},
    };
}

// Passes only when the read throws the exception type and the message that the case names. Another
// type, such as std::bad_alloc from an oversized allocation, is not caught here and fails the
// test.
void expect_outcome(const MalformedCase& c, util::deserializer& in) {
    try {
        c.read(in);
        // ADD_FAILURE records the failure without throwing, so it does not land in the handlers
        // below.
        ADD_FAILURE() << "no exception";
    } catch (const util::deserialize_error& e) {
        // Being caught here is not enough: the case must also have expected this kind, or a
        // register error reported as an I/O failure would pass.
        EXPECT_EQ(c.outcome, Outcome::io_failure) << e.what();
        EXPECT_STREQ(e.what(), "I/O operation failed");
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(c.outcome, Outcome::register_out_of_range) << e.what();
        EXPECT_STREQ(e.what(), "The requested register id is out of range");
    }
}

TEST(MalformedInput, EndsInAClearExceptionOverAStringReader) {
    for (const auto& c : malformed_cases()) {
        // Adds the case name to failure messages, since the cases share the same assertions.
        SCOPED_TRACE(c.name);
        util::deserializer_string in(c.bytes);
        expect_outcome(c, in);
    }
}

TEST(MalformedInput, EndsInAClearExceptionOverAView) {
    for (const auto& c : malformed_cases()) {
        SCOPED_TRACE(c.name);
        util::deserializer_view in(c.bytes);
        expect_outcome(c, in);
    }
}

// A stream that cannot seek cannot tell how many bytes are left: counts must still
// cost no more than the bytes that arrive.
class UnseekableBuffer : public std::streambuf {
public:
    // The pointers are taken from the member after the move, not from the parameter. The seek
    // functions are not overridden, so the std::streambuf defaults report failure, and the default
    // underflow signals the end after the last byte.
    explicit UnseekableBuffer(std::string bytes) : bytes_(std::move(bytes)) {
        setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
    }

private:
    // The get area points into this string, so it must stay unchanged while the buffer is read.
    std::string bytes_;
};

TEST(MalformedInput, EndsInAClearExceptionOverAStreamThatCannotSeek) {
    for (const auto& c : malformed_cases()) {
        SCOPED_TRACE(c.name);
        // Declared before the stream that uses it, so it is destroyed after it.
        UnseekableBuffer buffer(c.bytes);
        std::istream stream(&buffer);
        util::deserializer_stream in(stream);
        expect_outcome(c, in);
    }
}

TEST(MalformedInput, LongStringArrivesWholeOverAStreamThatCannotSeek) {
    // 3 MiB, an honest large count: guarding against false counts must not cut short or refuse a
    // string whose bytes do arrive.
    const std::string text(3 << 20, 'q');
    UnseekableBuffer buffer(Bytes().str(text));
    std::istream stream(&buffer);
    util::deserializer_stream in(stream);
    std::string value;
    util::deserialize(in, value);
    EXPECT_EQ(value, text);
    // Holds only if the reader took exactly the promised bytes, as asking for one more would set
    // the end-of-file bit.
    EXPECT_TRUE(in.is_valid());
}

}  // namespace
}  // namespace tormo::test
