#pragma once
// The message stream of a client connection: Cap'n Proto's own stream over the socket, but an
// incoming message is read into storage kept from an earlier message once that one is released.
//
// Cap'n Proto reads every message into a fresh buffer of its size. A client that repeats a
// large call would then have the allocator hand it fresh memory, and the system fresh pages,
// for every answer: glibc gives back the free memory at the top of its heap once it exceeds a
// threshold near twice the largest block it has mapped, and an answer's buffer together with
// the result decoded from it exceeds that. Kept storage is never given back, so only the result
// is allocated anew, as a call that decodes nothing allocates its answer.
//
// The storage grows to the largest message read since, from kept_minimum_bytes (smaller ones
// cost little to allocate) to kept_maximum_bytes, which bounds what a connection holds after a
// rare huge answer. One message holds it at a time; a message read while it is held, or one of
// another size, is read as Cap'n Proto reads it. A message holds the storage until its reader
// is released, even past the stream.
//
// Every message read, into the storage or not, is given a traversal budget scaled to its
// size. Cap'n Proto lets many pointers target one object, so a small answer whose lists all
// point at one large object would read as millions of values; with the budget, reading more
// than traversal_words_per_word times the message's words (plus traversal_slack_words for the
// RPC layer's own reads) fails with the reader's "Exceeded message traversal limit". A reader
// that follows every pointer once reads each word once, and what it builds from a word is
// bounded by the value types, so no answer converts into more than a constant times its size.
// The budget is the message's, not the connection's: a value read off an answer is read once
// and kept as a value, never read again off the message.

#include <cstddef>
#include <cstdint>
#include <memory>

#include <capnp/serialize-async.h>
#include <kj/async-io.h>

namespace tormo::network {

// `message` behind a reader of the same segments whose traversal limit is the message's budget
// (see above), or the limit of `options` when that is lower. The message stays owned, and with
// it whatever it holds.
kj::Own<capnp::MessageReader> with_traversal_budget(kj::Own<capnp::MessageReader> message,
                                                    capnp::ReaderOptions options);

class RecyclingMessageStream final : public capnp::MessageStream {
public:
    static constexpr std::size_t kept_minimum_bytes = std::size_t{64} << 10;
    static constexpr std::size_t kept_maximum_bytes = std::size_t{16} << 20;
    // Twice what a single pass reads leaves room for a conversion that reads a list twice
    // (its size checked, then its elements); four times for margin, still small enough that
    // the values built stay within a few times the answer's size.
    static constexpr std::uint64_t traversal_words_per_word = 4;
    // What the RPC layer reads of a message besides its content (its header, the return, the
    // capability table), so that the smallest answers keep room for their reads: 8 KiB.
    static constexpr std::uint64_t traversal_slack_words = 1024;

    // The words a message of `message_words` words may read.
    static constexpr std::uint64_t traversal_budget_words(std::uint64_t message_words) {
        return traversal_words_per_word * message_words + traversal_slack_words;
    }

    explicit RecyclingMessageStream(kj::AsyncIoStream& socket);

    // What the base declares for the file descriptors that come with a message, whatever the
    // Cap'n Proto version calls them.
    using FdSpace = decltype(capnp::MessageReaderAndFds::fds);

    kj::Promise<kj::Maybe<capnp::MessageReaderAndFds>> tryReadMessage(FdSpace fdSpace, capnp::ReaderOptions options,
                                                                      kj::ArrayPtr<capnp::word> scratchSpace) override;
    kj::Promise<void> writeMessage(kj::ArrayPtr<const int> fds,
                                   kj::ArrayPtr<const kj::ArrayPtr<const capnp::word>> segments) override;
    kj::Promise<void> writeMessages(
        kj::ArrayPtr<kj::ArrayPtr<const kj::ArrayPtr<const capnp::word>>> messages) override;
    kj::Maybe<int> getSendBufferSize() override;
    kj::Promise<void> end() override;

    // The kept storage and whether a message holds it, shared with that message.
    struct Storage;

private:
    kj::AsyncIoStream& bytes_;
    capnp::AsyncIoMessageStream socket_;
    std::shared_ptr<Storage> storage_;
};

}  // namespace tormo::network
