#include "capnp/client/src/recycling_message_stream.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <capnp/serialize-async.h>
#include <kj/array.h>
#include <sanitizer/asan_interface.h>

namespace tormo::network {

struct RecyclingMessageStream::Storage {
    kj::Array<capnp::word> words;
    // The size of the largest message read so far within the bounds: what `words` grows to
    // before the next read.
    std::size_t wanted = 0;
    bool held = false;
};

namespace {

using Storage = RecyclingMessageStream::Storage;

constexpr std::size_t kept_minimum_words = RecyclingMessageStream::kept_minimum_bytes / sizeof(capnp::word);
constexpr std::size_t kept_maximum_words = RecyclingMessageStream::kept_maximum_bytes / sizeof(capnp::word);

// The segments of a message, as its reader answers from its segment table: asking before the
// message's arena does costs nothing (MessageReader::sizeInWords counts only what the arena has
// loaded).
kj::Array<kj::ArrayPtr<const capnp::word>> segments_of(capnp::MessageReader& message) {
    kj::Vector<kj::ArrayPtr<const capnp::word>> segments;
    for (unsigned int id = 0;; ++id) {
        const auto segment = message.getSegment(id);
        if (segment.begin() == nullptr) return segments.releaseAsArray();
        segments.add(segment);
    }
}

std::size_t size_in_words(kj::ArrayPtr<const kj::ArrayPtr<const capnp::word>> segments) {
    std::size_t words = 0;
    for (const auto segment : segments) words += segment.size();
    return words;
}

kj::Promise<kj::Maybe<capnp::MessageReaderAndFds>> budgeted(kj::Promise<kj::Maybe<capnp::MessageReaderAndFds>> reading,
                                                            capnp::ReaderOptions options) {
    return reading.then(
        [options](kj::Maybe<capnp::MessageReaderAndFds>&& read) -> kj::Maybe<capnp::MessageReaderAndFds> {
            KJ_IF_MAYBE (message, read) {
                message->reader = with_traversal_budget(kj::mv(message->reader), options);
            }
            return kj::mv(read);
        });
}

// Under AddressSanitizer the storage is poisoned wherever no message lies: while no message
// holds it, and past the end of the one that does. A reader kept past its message is then
// reported when it reads the storage, from the moment its message is released and during the
// next read too, where it would otherwise read stale bytes or the next answer's. Elsewhere
// these do nothing.
void poison(Storage& storage) { ASAN_POISON_MEMORY_REGION(storage.words.begin(), storage.words.asBytes().size()); }

// The socket as a read into the storage sees it: what each read may write of the storage is
// made addressable just before, so that the storage is addressable only where the message
// being read lies.
class StorageInput final : public kj::AsyncInputStream {
public:
    StorageInput(kj::AsyncInputStream& socket, const Storage& storage) : socket_(socket), storage_(storage) {}

    kj::Promise<std::size_t> tryRead(void* buffer, std::size_t minBytes, std::size_t maxBytes) override {
        const auto kept = storage_.words.asBytes();
        const auto* const begin = std::max<const kj::byte*>(static_cast<kj::byte*>(buffer), kept.begin());
        const auto* const end = std::min<const kj::byte*>(static_cast<kj::byte*>(buffer) + maxBytes, kept.end());
        if (begin < end) ASAN_UNPOISON_MEMORY_REGION(begin, static_cast<std::size_t>(end - begin));
        return socket_.tryRead(buffer, minBytes, maxBytes);
    }

private:
    kj::AsyncInputStream& socket_;
    const Storage& storage_;
};

// Holds the storage from its making until release or destruction: first for the read, then
// for the message read into it. Shares it, so that a message outliving the stream keeps it.
class Hold {
public:
    explicit Hold(std::shared_ptr<Storage> storage) : storage_(std::move(storage)) {
        storage_->held = true;
        // Storage just allocated is not poisoned yet.
        poison(*storage_);
    }
    Hold(Hold&& other) noexcept = default;
    Hold& operator=(Hold&&) = delete;
    ~Hold() { release(); }

    void release() {
        if (storage_) {
            poison(*storage_);
            storage_->held = false;
        }
        storage_.reset();
    }

private:
    std::shared_ptr<Storage> storage_;
};

}  // namespace

kj::Own<capnp::MessageReader> with_traversal_budget(kj::Own<capnp::MessageReader> message,
                                                    capnp::ReaderOptions options) {
    auto segments = segments_of(*message);
    const std::uint64_t budget = RecyclingMessageStream::traversal_budget_words(size_in_words(segments));
    options.traversalLimitInWords = std::min<std::uint64_t>(options.traversalLimitInWords, budget);
    kj::Own<capnp::MessageReader> budgeted = kj::heap<capnp::SegmentArrayMessageReader>(segments.asPtr(), options);
    return kj::mv(budgeted).attach(kj::mv(segments), kj::mv(message));
}

RecyclingMessageStream::RecyclingMessageStream(kj::AsyncIoStream& socket)
    : bytes_(socket), socket_(socket), storage_(std::make_shared<Storage>()) {}

kj::Promise<kj::Maybe<capnp::MessageReaderAndFds>> RecyclingMessageStream::tryReadMessage(
    FdSpace fdSpace, capnp::ReaderOptions options, kj::ArrayPtr<capnp::word> scratchSpace) {
    if (scratchSpace.size() != 0 || storage_->held) {
        return budgeted(socket_.tryReadMessage(fdSpace, options, scratchSpace), options);
    }
    if (storage_->words.size() < storage_->wanted) {
        storage_->words = nullptr;  // released before the larger one is allocated
        storage_->words = kj::heapArray<capnp::word>(storage_->wanted);
    }
    // Held before the read starts: it may write into the storage at once.
    Hold hold(storage_);
    auto input = kj::heap<StorageInput>(bytes_, *storage_);
    auto reading = capnp::tryReadMessage(*input, options, storage_->words).attach(kj::mv(input));
    return budgeted(
        reading.then(
            [storage = storage_, hold = std::move(hold)](
                kj::Maybe<kj::Own<capnp::MessageReader>>&& read) mutable -> kj::Maybe<capnp::MessageReaderAndFds> {
                KJ_IF_MAYBE (message, read) {
                    // No file descriptors come over this stream.
                    capnp::MessageReaderAndFds received{kj::mv(*message), nullptr};
                    const std::size_t words = size_in_words(segments_of(*received.reader));
                    if (words <= storage->words.size()) {
                        // A message that fits may have been read into the storage: it holds it
                        // while it lives.
                        received.reader = received.reader.attach(kj::mv(hold));
                        return kj::mv(received);
                    }
                    if (words >= kept_minimum_words && words <= kept_maximum_words) {
                        storage->wanted = std::max(storage->wanted, words);
                    }
                    hold.release();
                    return kj::mv(received);
                }
                hold.release();
                return nullptr;
            }),
        options);
}

kj::Promise<void> RecyclingMessageStream::writeMessage(kj::ArrayPtr<const int> fds,
                                                       kj::ArrayPtr<const kj::ArrayPtr<const capnp::word>> segments) {
    return socket_.writeMessage(fds, segments);
}

kj::Promise<void> RecyclingMessageStream::writeMessages(
    kj::ArrayPtr<kj::ArrayPtr<const kj::ArrayPtr<const capnp::word>>> messages) {
    return socket_.writeMessages(messages);
}

kj::Maybe<int> RecyclingMessageStream::getSendBufferSize() { return socket_.getSendBufferSize(); }

kj::Promise<void> RecyclingMessageStream::end() { return socket_.end(); }

}  // namespace tormo::network
