// The message stream that reads into kept storage: every message reads back as it was
// written, whichever storage it was read into and whatever was read after it while it was
// held, also once the stream is gone; and storage, once kept, is read into again.

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <capnp/any.h>
#include <capnp/message.h>
#include <capnp/serialize-async.h>
#include <kj/async-io.h>

#include "capnp/client/src/recycling_message_stream.h"

namespace tormo::network {
namespace {

constexpr std::size_t large = RecyclingMessageStream::kept_minimum_bytes * 4;
constexpr std::size_t small = 100;

// The bytes of message number `index`: no two messages alike, nor their halves.
std::string payload(std::size_t size, std::size_t index) {
    std::string bytes(size, '\0');
    for (std::size_t at = 0; at < size; ++at) bytes[at] = static_cast<char>((at * 31 + index * 7 + at / 251) & 0xff);
    return bytes;
}

capnp::Data::Reader data_of(capnp::MessageReader& message) {
    return message.getRoot<capnp::AnyPointer>().getAs<capnp::Data>();
}

std::string text_of(capnp::MessageReader& message) {
    const auto data = data_of(message);
    return {reinterpret_cast<const char*>(data.begin()), data.size()};
}

// A stream reading what the test writes into the other end of an in-memory pipe.
class Pipe {
public:
    // Writes one message of `bytes` as its root, and reads it through the stream.
    kj::Own<capnp::MessageReader> pass(const std::string& bytes) {
        capnp::MallocMessageBuilder builder;
        builder.initRoot<capnp::AnyPointer>().setAs<capnp::Data>(
            kj::arrayPtr(reinterpret_cast<const kj::byte*>(bytes.data()), bytes.size()));
        auto written = capnp::writeMessage(*ends_.ends[0], builder);
        auto read = start_read().wait(scope_);
        written.wait(scope_);
        return read;
    }

    // Starts the next read, which waits for a message to come.
    kj::Promise<kj::Own<capnp::MessageReader>> start_read() {
        return static_cast<capnp::MessageStream&>(*stream_).readMessage();
    }

    void close_stream() { stream_ = nullptr; }

private:
    kj::EventLoop loop_;
    kj::WaitScope scope_{loop_};
    kj::TwoWayPipe ends_ = kj::newTwoWayPipe();
    kj::Own<RecyclingMessageStream> stream_ = kj::heap<RecyclingMessageStream>(*ends_.ends[1]);
};

struct Step {
    std::size_t size;
    bool held;  // kept until every step has run, else released at once
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

class RecyclingMessageStreamSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(RecyclingMessageStreamSequence, EachMessageReadsBackAsWritten) {
    Pipe pipe;
    std::vector<std::pair<std::size_t, kj::Own<capnp::MessageReader>>> held;
    const auto& steps = GetParam().steps;
    for (std::size_t index = 0; index < steps.size(); ++index) {
        auto message = pipe.pass(payload(steps[index].size, index));
        ASSERT_EQ(text_of(*message), payload(steps[index].size, index)) << "message " << index;
        if (steps[index].held) held.emplace_back(index, kj::mv(message));
    }
    for (auto& [index, message] : held) {
        EXPECT_EQ(text_of(*message), payload(steps[index].size, index)) << "held message " << index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RecyclingMessageStreamSequence,
    ::testing::Values(
        Sequence{"LargeOnesInTurn", {{large, false}, {large, false}, {large, false}}},
        Sequence{"LargeOnesWhileOneIsHeld", {{large, false}, {large, true}, {large, false}, {large, true}}},
        Sequence{"SmallOneHoldsTheStorage", {{large, false}, {small, true}, {large, true}, {large, false}}},
        Sequence{"GrowingWhileHeld",
                 {{large, false}, {large, true}, {2 * large, false}, {2 * large, true}, {large, true}}},
        Sequence{"ShrinkingAndGrowing",
                 {{2 * large, false}, {large, true}, {small, false}, {3 * large, false}, {3 * large, true}}},
        Sequence{"AboveTheKeptMaximum",
                 {{RecyclingMessageStream::kept_maximum_bytes + large, false},
                  {RecyclingMessageStream::kept_maximum_bytes + large, true},
                  {large, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecyclingMessageStream, HeldMessageOutlivesTheStream) {
    Pipe pipe;
    pipe.pass(payload(large, 0));
    auto held = pipe.pass(payload(large, 1));
    pipe.close_stream();
    EXPECT_EQ(text_of(*held), payload(large, 1));
}

// Large messages in turn, each released before the next: once the size to keep is known,
// every one lands in the same storage. A block of the same size taken between reads holds
// whatever a released message gave back, so a message read into storage of its own could not
// land there again.
TEST(RecyclingMessageStream, ReleasedStorageIsReadIntoAgain) {
    Pipe pipe;
    pipe.pass(payload(large, 0));
    std::vector<std::vector<char>> blocks;
    const kj::byte* kept = nullptr;
    for (std::size_t index = 1; index < 4; ++index) {
        const kj::byte* at = data_of(*pipe.pass(payload(large, index))).begin();
        if (kept == nullptr) kept = at;
        EXPECT_EQ(at, kept) << "message " << index;
        blocks.emplace_back(large);
    }
}

// GCC and clang say that AddressSanitizer is on in two ways.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

// A reader kept past its message, which read the storage afterwards, would read stale bytes
// or the next answer's: the sanitizer reports the read instead, whatever the stream did since
// the message was released.
struct AfterRelease {
    const char* name;
    void (*then)(Pipe& pipe, std::vector<kj::Own<capnp::MessageReader>>& held,
                 std::vector<kj::Promise<kj::Own<capnp::MessageReader>>>& pending);
};

void PrintTo(const AfterRelease& after, std::ostream* out) { *out << after.name; }

class RecyclingMessageStreamDeathTest : public ::testing::TestWithParam<AfterRelease> {};

TEST_P(RecyclingMessageStreamDeathTest, AReadOfAReleasedMessageIsReported) {
    if (!address_sanitizer) GTEST_SKIP() << "only AddressSanitizer sees a released message";
    Pipe pipe;
    pipe.pass(payload(large, 0));
    capnp::Data::Reader kept;
    {
        auto message = pipe.pass(payload(large, 1));
        kept = data_of(*message);
    }
    std::vector<kj::Own<capnp::MessageReader>> held;
    std::vector<kj::Promise<kj::Own<capnp::MessageReader>>> pending;
    GetParam().then(pipe, held, pending);
    EXPECT_DEATH(std::string(reinterpret_cast<const char*>(kept.begin()), kept.size()), "use-after-poison");
}

INSTANTIATE_TEST_SUITE_P(Reads, RecyclingMessageStreamDeathTest,
                         ::testing::Values(AfterRelease{"NothingElse", [](auto&, auto&, auto&) {}},
                                           // The read waits for a message that has not come: nothing is written yet.
                                           AfterRelease{"DuringTheNextRead",
                                                        [](Pipe& pipe, auto&, auto& pending) {
                                                            pending.push_back(pipe.start_read());
                                                        }},
                                           // The next message fills the start of the storage only.
                                           AfterRelease{"PastASmallerNextMessage",
                                                        [](Pipe& pipe, auto& held, auto&) {
                                                            held.push_back(pipe.pass(payload(small, 2)));
                                                        }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tormo::network
