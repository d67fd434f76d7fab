// The answer fuzzer's bound on its widest conversion, the named types: answers whose type
// descriptions all share one list of fields of a word each, written word by word as a server
// that shares objects would (no builder shares one). Each sharer reads the list again; up to
// four, the reader lets the answer through, and its values come close to the bound without
// passing it. More are refused by the reader; without the budget, they would pass the bound.

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <capnp/serialize.h>
#include <kj/array.h>
#include <kj/exception.h>

#include "fuzz/fuzzed_conversions.h"
#include "fuzz/peak_bytes.h"

namespace tormo::fuzz {
namespace {

using ::testing::HasSubstr;

constexpr std::uint64_t fields = 4000;

std::uint64_t struct_pointer(std::int64_t offset, std::uint64_t data_words, std::uint64_t pointers) {
    return (static_cast<std::uint64_t>(offset) << 2 & 0xffffffffu) | data_words << 32 | pointers << 48;
}

std::uint64_t struct_list_pointer(std::int64_t offset, std::uint64_t words) {
    return 1 | (static_cast<std::uint64_t>(offset) << 2 & 0xffffffffu) | std::uint64_t{7} << 32 | words << 35;
}

// The answer as it travels: its segment table (one segment), then the segment.
kj::Array<capnp::word> shared_fields_answer(std::uint64_t sharers) {
    std::vector<std::uint64_t> words{struct_pointer(0, 0, 1), struct_list_pointer(0, sharers * 3),
                                     struct_pointer(static_cast<std::int64_t>(sharers), 0, 3)};
    const std::uint64_t fields_tag = words.size() + sharers * 3;
    for (std::uint64_t i = 0; i < sharers; ++i) {
        const std::uint64_t fields_pointer = words.size() + 2;
        words.insert(words.end(),
                     {0, 0, struct_list_pointer(static_cast<std::int64_t>(fields_tag - (fields_pointer + 1)), fields)});
    }
    // Fields without data, their one pointer (their type) null.
    words.push_back(struct_pointer(fields, 0, 1));
    words.resize(words.size() + fields, 0);
    auto message = kj::heapArray<capnp::word>(words.size() + 1);
    const std::uint64_t table = words.size() << 32;
    std::memcpy(message.begin(), &table, sizeof table);
    std::memcpy(message.begin() + 1, words.data(), words.size() * sizeof(capnp::word));
    return message;
}

const Conversion& named_types() {
    for (const auto& conversion : conversions) {
        if (std::string(conversion.name) == "named_types") return conversion;
    }
    throw std::logic_error("no conversion of named types");
}

struct Converted {
    std::size_t peak = 0;
    std::size_t bound = 0;
    std::string refusal;
};

// Converts the answer of `sharers` under the reader's budget, or with none.
Converted convert(std::uint64_t sharers, bool budgeted) {
    const auto words = shared_fields_answer(sharers);
    const auto& conversion = named_types();
    Converted converted;
    auto message = kj::heap<capnp::FlatArrayMessageReader>(words, network::reader_options());
    converted.bound = most_bytes_held(conversion, static_cast<std::size_t>(message->getEnd() - words.begin()));
    const PeakBytes values(converted.bound, false);
    try {
        if (budgeted) {
            conversion.convert(*network::with_traversal_budget(kj::mv(message), network::reader_options()));
        } else {
            conversion.convert(*message);
        }
    } catch (const kj::Exception& refused) {
        converted.refusal = refused.getDescription().cStr();
    }
    converted.peak = values.peak();
    return converted;
}

TEST(AnswerBound, WhatTheBudgetLetsThroughComesCloseToTheBoundWithoutPassingIt) {
    const auto converted = convert(network::RecyclingMessageStream::traversal_words_per_word, true);
    EXPECT_EQ(converted.refusal, "");
    EXPECT_LE(converted.peak, converted.bound);
    EXPECT_GT(converted.peak, converted.bound / 2);
}

TEST(AnswerBound, MoreSharersAreRefusedByTheReader) {
    for (const std::uint64_t sharers : {std::uint64_t{5}, std::uint64_t{64}}) {
        SCOPED_TRACE(sharers);
        const auto converted = convert(sharers, true);
        EXPECT_THAT(converted.refusal, HasSubstr("Exceeded message traversal limit"));
        EXPECT_LE(converted.peak, converted.bound);
    }
}

// What the fuzzer stops at, were the reader to let such an answer through.
TEST(AnswerBound, ManySharersReadWithoutTheBudgetPassTheBound) {
    const auto converted = convert(64, false);
    EXPECT_EQ(converted.refusal, "");
    EXPECT_GT(converted.peak, converted.bound);
}

}  // namespace
}  // namespace tormo::fuzz
