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

#include <cstddef>
#include <memory>

#include <capnp/serialize-async.h>
#include <kj/async-io.h>

namespace tormo::network {

class RecyclingMessageStream final : public capnp::MessageStream {
public:
    static constexpr std::size_t kept_minimum_bytes = std::size_t{64} << 10;
    static constexpr std::size_t kept_maximum_bytes = std::size_t{16} << 20;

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
    capnp::AsyncIoMessageStream socket_;
    std::shared_ptr<Storage> storage_;
};

}  // namespace tormo::network
