// The status read from an answer to an edit-lock request, on messages written word by word:
// the refusal's reason is read from pointer 0 whatever the tag that is not `ok`, and never
// from past the end of a struct that the server sent without its pointer section.

#include <cstdint>
#include <cstring>
#include <vector>

#include <capnp/message.h>
#include <gtest/gtest.h>

#include "capnp/client/src/edit_lock.h"
#include "memory_watcher.capnp.h"

namespace tormo::network {
namespace {

using Wire = gen::watcher::MemoryWatchers;

// A struct pointer to `offset` words past its own end.
constexpr std::uint64_t struct_pointer(std::int32_t offset, std::uint16_t data_words, std::uint16_t pointers) {
    return ((std::uint64_t{static_cast<std::uint32_t>(offset)} << 2) & 0xFFFFFFFCu) |
           (std::uint64_t{data_words} << 32) | (std::uint64_t{pointers} << 48);
}

// The status read from a message of one segment, these words.
std::int32_t status_of(const std::vector<std::uint64_t>& words) {
    std::vector<capnp::word> segment(words.size());
    std::memcpy(static_cast<void*>(segment.data()), words.data(), words.size() * sizeof(capnp::word));
    const kj::ArrayPtr<const capnp::word> segments[] = {kj::arrayPtr(segment.data(), segment.size())};
    capnp::SegmentArrayMessageReader reader(kj::arrayPtr(segments, 1));
    return edit_status_of<Wire::EditResult, Wire::EditLockError>(reader.getRoot<Wire::EditResult>());
}

TEST(EditLockAnswer, StatusOfEachShape) {
    constexpr std::uint64_t ok = 0, err = 1, unknown_tag = 5;
    constexpr std::uint64_t already_locked = 0, does_not_exist = 1;
    // Each message: the root pointer, the EditResult's tag word, then whatever follows it; a
    // reason is a pointer to the next word, the EditLockError's tag.
    constexpr std::uint64_t reason = struct_pointer(0, 1, 0);
    struct Case {
        const char* name;
        std::vector<std::uint64_t> words;
        std::int32_t status;
    };
    const std::vector<Case> cases{
        {"ok", {struct_pointer(0, 1, 1), ok, 0}, edit_status::granted},
        {"refused: does not exist",
         {struct_pointer(0, 1, 1), err, reason, does_not_exist},
         edit_status::does_not_exist},
        {"refused: already locked",
         {struct_pointer(0, 1, 1), err, reason, already_locked},
         edit_status::already_locked},
        {"refused without a reason", {struct_pointer(0, 1, 1), err, 0}, edit_status::already_locked},
        {"refused with a reason of no size",
         {struct_pointer(0, 1, 1), err, struct_pointer(-1, 0, 0)},
         edit_status::already_locked},
        {"a tag this client does not know",
         {struct_pointer(0, 1, 1), unknown_tag, reason, does_not_exist},
         edit_status::does_not_exist},
        // The word after the tag is a reason, but it lies outside the struct.
        {"refused without a pointer section",
         {struct_pointer(0, 1, 0), err, reason, does_not_exist},
         edit_status::already_locked},
        {"an unknown tag without a pointer section",
         {struct_pointer(0, 1, 0), unknown_tag, reason, does_not_exist},
         edit_status::already_locked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(status_of(c.words), c.status);
    }
}

}  // namespace
}  // namespace tormo::network
