#include "capnp/client/src/recycling_message_stream.h"

#include <algorithm>
#include <utility>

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

// The words of all segments. The reader answers from its segment table, so asking before
// the message's arena does costs nothing (MessageReader::sizeInWords counts only what the
// arena has loaded).
std::size_t size_in_words(capnp::MessageReader& message) {
    std::size_t words = 0;
    for (unsigned int id = 0;; ++id) {
        const auto segment = message.getSegment(id);
        if (segment.begin() == nullptr) return words;
        words += segment.size();
    }
}

// Under AddressSanitizer the storage is poisoned while no message holds it: a read through a
// reader kept past its message is then reported, where it would otherwise read stale bytes or
// the next answer's. Elsewhere these do nothing.
void poison(Storage& storage) { ASAN_POISON_MEMORY_REGION(storage.words.begin(), storage.words.asBytes().size()); }
void unpoison(Storage& storage) { ASAN_UNPOISON_MEMORY_REGION(storage.words.begin(), storage.words.asBytes().size()); }

// Holds the storage from its making until release or destruction: first for the read, then
// for the message read into it. Shares it, so that a message outliving the stream keeps it.
class Hold {
public:
    explicit Hold(std::shared_ptr<Storage> storage) : storage_(std::move(storage)) {
        storage_->held = true;
        unpoison(*storage_);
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

RecyclingMessageStream::RecyclingMessageStream(kj::AsyncIoStream& socket)
    : socket_(socket), storage_(std::make_shared<Storage>()) {}

kj::Promise<kj::Maybe<capnp::MessageReaderAndFds>> RecyclingMessageStream::tryReadMessage(
    FdSpace fdSpace, capnp::ReaderOptions options, kj::ArrayPtr<capnp::word> scratchSpace) {
    if (scratchSpace.size() != 0 || storage_->held) return socket_.tryReadMessage(fdSpace, options, scratchSpace);
    if (storage_->words.size() < storage_->wanted) {
        storage_->words = nullptr;  // released before the larger one is allocated
        storage_->words = kj::heapArray<capnp::word>(storage_->wanted);
    }
    // Held before the read starts: it may write into the storage at once.
    Hold hold(storage_);
    return socket_.tryReadMessage(fdSpace, options, storage_->words)
        .then([storage = storage_, hold = std::move(hold)](kj::Maybe<capnp::MessageReaderAndFds>&& read) mutable {
            KJ_IF_MAYBE (message, read) {
                const std::size_t words = size_in_words(*message->reader);
                if (words <= storage->words.size()) {
                    // A message that fits may have been read into the storage: it holds it
                    // while it lives.
                    message->reader = message->reader.attach(std::move(hold));
                    return kj::mv(read);
                }
                if (words >= kept_minimum_words && words <= kept_maximum_words) {
                    storage->wanted = std::max(storage->wanted, words);
                }
            }
            hold.release();
            return kj::mv(read);
        });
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
