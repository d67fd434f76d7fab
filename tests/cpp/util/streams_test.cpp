/*
 * Checks the state that writers and readers keep around their streams: positions, byte counts,
 * validity, and what a move leaves on both sides. Values go through util::serialize and
 * util::deserialize, and the resulting bytes are compared as hex dumps. Small stream buffers and
 * hand-set state bits bring about the failures. In several tests the order of calls matters, since
 * a later step shows that an earlier one left the position alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>

#include "tests/cpp/util/wire_bytes.h"
#include "util/codec.h"

namespace tormo::test {
namespace {

TEST(Writer, FreshStringWriterHoldsNoBytes) {
    util::serializer_string out;
    EXPECT_EQ(out.stream().str(), "");
    EXPECT_EQ(out.compute_bytes_count(), 0);
    EXPECT_TRUE(out.is_valid());
}

TEST(Writer, CountingBytesLeavesTheWritePositionWhereItWas) {
    util::serializer_string out;
    // Little-endian, so the lowest byte 01 comes first.
    util::serialize(out, std::uint32_t{0x04030201});
    EXPECT_EQ(out.compute_bytes_count(), 4);
    // If counting had moved the write position, this byte would not land at offset 4, right after
    // the first four.
    util::serialize(out, std::uint8_t{5});
    EXPECT_EQ(out.compute_bytes_count(), 5);
    EXPECT_EQ(dump(out.stream().str()), "01 02 03 04 05");
}

TEST(Writer, CopyDataMovesTheUnreadBytesToAnotherWriter) {
    util::serializer_string from;
    util::serializer_string to;
    util::serialize(from, std::uint16_t{0x0201});
    util::serialize(to, std::uint8_t{9});
    // The bytes go after the 09 already in the target, and they count as read in the source.
    from.copy_data(to);
    EXPECT_EQ(dump(to.stream().str()), "09 01 02");
    from.copy_data(to);  // nothing left to read in from
    EXPECT_EQ(to.compute_bytes_count(), 3);
}

// An output buffer that takes a fixed number of bytes and refuses the rest.
class LimitedBuffer : public std::streambuf {
public:
    explicit LimitedBuffer(std::size_t capacity) : storage_(capacity, '\0') {
        // The put area spans the whole string. The default overflow refuses further characters, so
        // writes fail once it is full.
        setp(storage_.data(), storage_.data() + storage_.size());
    }
    std::string written() const { return std::string(pbase(), pptr()); }

private:
    std::string storage_;
};

TEST(Writer, FailedLastWriteIsReportedBeforeThePayloadIsTaken) {
    // Ten bytes hold the 8-byte integer and leave 2, too few for the 4-byte one.
    LimitedBuffer buffer(10);
    std::ostream stream(&buffer);
    util::serializer_stream out(stream);
    util::serialize(out, std::uint64_t{1});
    try {
        // One write of 4 bytes where 2 fit: only the check after it can tell.
        util::serialize(out, std::uint32_t{2});
        ADD_FAILURE() << "the write past the buffer passed";
    } catch (const util::serialize_error& e) {
        EXPECT_STREQ(e.what(), "I/O operation failed");
    }
    // Nothing more goes through a failed stream.
    EXPECT_THROW(out.do_write("x", 1), util::serialize_error);
    EXPECT_THROW(out.check_stream_state(), util::serialize_error);
}

TEST(Writer, StreamWithOnlyTheEndOfFileBitSetPassesTheCheckButIsNotValid) {
    std::stringstream stream;
    // The check looks for failed operations, which the end-of-file bit alone does not signal,
    // while is_valid wants no bit set.
    stream.setstate(std::ios::eofbit);
    util::serializer_stream out(stream);
    EXPECT_NO_THROW(out.check_stream_state());
    EXPECT_FALSE(out.is_valid());
    stream.setstate(std::ios::failbit);
    EXPECT_THROW(out.do_write("x", 1), util::serialize_error);
}

// A class type, so writing it adds a model to the writer's registry, which the move test needs.
struct Tagged {
    std::uint8_t tag = 0;
    // Returns references to the fields. The deduced self lets the same function serve const values
    // being written and mutable ones being read.
    static auto wire(auto& self) { return std::tie(self.tag); }
};

TEST(Writer, MovedToWriterHasItsOwnCopyAndAnEmptyRegistry) {
    util::serializer_string source;
    util::serialize(source, Tagged{7});
    util::serializer_string moved(std::move(source));
    // The source is used after std::move on purpose: it keeps its bytes and its registry.
    EXPECT_EQ(dump(source.stream().str()), "07");
    EXPECT_EQ(source.registry().size(), 1u);
    EXPECT_EQ(dump(moved.stream().str()), "07");
    EXPECT_EQ(moved.registry().size(), 0u);
    // Writing starts again at the first byte of the copy.
    util::serialize(moved, std::uint8_t{8});
    // 08 replaces 07 instead of following it, and the source does not change, so the two share no
    // storage.
    EXPECT_EQ(dump(moved.stream().str()), "08");
    EXPECT_EQ(dump(source.stream().str()), "07");
}

TEST(Reader, MovedToReaderReadsItsOwnCopyFromTheFirstByte) {
    util::deserializer_string source(hex("01 02"));
    std::uint8_t first = 0;
    util::deserialize(source, first);
    // One byte of the source is already read. The new reader still starts at 01 and gets 0x0201,
    // while the source goes on with 02.
    util::deserializer_string moved(std::move(source));
    std::uint16_t both = 0;
    util::deserialize(moved, both);
    EXPECT_EQ(both, 0x0201);
    std::uint8_t second = 0;
    util::deserialize(source, second);
    EXPECT_EQ(second, 2);
}

TEST(Reader, HasVersionZeroAndCountsTheBytesLeft) {
    util::deserializer_string in(hex("01 02 03"));
    EXPECT_EQ(in.version(), 0);
    EXPECT_EQ(in.bytes_left(), 3u);
    std::uint16_t value = 0;
    util::deserialize(in, value);
    EXPECT_EQ(in.bytes_left(), 1u);
    EXPECT_TRUE(in.is_valid());
}

}  // namespace
}  // namespace tormo::test
