/*
 * Checks memory accesses and the values used to page through them, without any connection. The
 * first tests work on an access in memory: its defaults, the accessors derived from its type, and
 * which fields equality looks at. The later ones cover the resume key's default sentinel and the
 * reading of a page, where the results come before the key and replace what the page held.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "extracted/memory_history.h"
#include "tests/cpp/util/codec_helpers.h"
#include "tests/cpp/util/wire_bytes.h"

namespace tormo::test {
namespace {

using namespace tormo::extracted;
using access_type = memory_access::access_type;

TEST(MemoryAccess, DefaultsAreZeroWithALinearAndAnInvalidAddress) {
    const memory_access access;
    EXPECT_EQ(access.run_id, 0u);
    EXPECT_EQ(access.timestamp, 0u);
    EXPECT_EQ(access.instruction_index, 0u);
    EXPECT_EQ(access.logical, VirtualAddress());
    EXPECT_EQ(access.physical, PhysicalAddress());
    EXPECT_EQ(access.size, 0u);
    EXPECT_EQ(access.type, access_type::read);
    EXPECT_EQ(access.content, 0u);
    EXPECT_EQ(access.tsc, 0u);
}

TEST(MemoryAccess, KindAccessorsAnswerForTheirTypeOnly) {
    memory_access access;
    // The loop runs to 5, one past execution, to show that an unnamed type makes all five
    // accessors false.
    for (std::uint64_t type = 0; type <= 5; ++type) {
        access.type = static_cast<access_type>(type);
        EXPECT_EQ(access.read(), type == 0);
        EXPECT_EQ(access.write(), type == 1);
        EXPECT_EQ(access.allocation(), type == 2);
        EXPECT_EQ(access.free(), type == 3);
        EXPECT_EQ(access.execution(), type == 4);
    }
}

TEST(MemoryAccess, EqualityIgnoresOnlyTheTimeStampCounter) {
    memory_access a;
    a.run_id = 1;
    a.physical = PhysicalAddress(5);
    memory_access b = a;
    b.tsc = 99;
    EXPECT_EQ(a, b);
    // The offset is still 5, so the flag alone makes the addresses differ.
    b.physical.valid = false;
    EXPECT_FALSE(a == b);
    // Copying a again undoes the previous change, so each check differs in one field.
    b = a;
    b.content = 1;
    EXPECT_FALSE(a == b);
    b = a;
    b.type = access_type::free;
    EXPECT_FALSE(a == b);
}

TEST(MemoryHistoryResumeKey, DefaultHoldsTheSentinel) {
    const MemoryHistoryResumeKey key;
    // This is the same number as 0xBADBADBADBADCAFE, written in decimal.
    EXPECT_EQ(key.transition_id, 13464546529015352062u);
    EXPECT_EQ(key.row_id, 0xBADBADBADBADCAFEu);
    EXPECT_FALSE(key.has_row_id);
    const PartialQuery<MemoryHistoryResumeKey> query;
    EXPECT_EQ(query.take, 0u);
    EXPECT_EQ(query.direction, QueryDirection::Ascending);
}

TEST(PartialResult, ReadingReplacesResultsAndStillReadsTheKeyAfterAnEmptyPage) {
    util::deserializer_string in(Bytes().u64(0).u8(1).u64(3).u64(4));
    PartialResult<memory_access, MemoryHistoryResumeKey> page;
    // Two stale entries make the page non-empty, so a reader that appended or skipped clearing on
    // a zero count would fail.
    page.results.resize(2);
    util::deserialize(in, page);
    EXPECT_TRUE(page.results.empty());
    EXPECT_TRUE(page.resume_key.has_row_id);
    EXPECT_EQ(page.resume_key.transition_id, 3u);
    EXPECT_EQ(page.resume_key.row_id, 4u);
}

}  // namespace
}  // namespace tormo::test
