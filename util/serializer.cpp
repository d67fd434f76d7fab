/*
 * Writes raw bytes to a standard stream, checking for an earlier failure before each write.
 * Counting and copying work on what the stream already holds.
 */
#include "util/serializer.h"

#include <algorithm>
#include <iterator>

#include "util/errors.h"

namespace tormo::util {

bool serializer_stream::is_valid() const { return out_.good(); }

void serializer_stream::do_write(const char* data, unsigned long size) {
    check_stream_state();
    out_.write(data, static_cast<std::streamsize>(size));
}

std::int64_t serializer_stream::compute_bytes_count() const {
    // Seeking moves the one write position, so it is saved first and restored last. On a failed
    // stream tellp() gives -1 and the seeks do nothing, so the result is -1.
    const auto position = out_.tellp();
    out_.seekp(0, std::ios::end);
    const auto count = out_.tellp();
    out_.seekp(position);
    return static_cast<std::int64_t>(count);
}

void serializer_stream::copy_data(serializer_stream& to) const {
    auto* from_buffer = out_.rdbuf();
    auto* to_buffer = to.out_.rdbuf();
    if (from_buffer == nullptr || to_buffer == nullptr) return;
    // Reading through the buffer consumes the bytes, so a second call copies just what was written
    // since.
    std::copy(std::istreambuf_iterator<char>(from_buffer), std::istreambuf_iterator<char>(),
              std::ostreambuf_iterator<char>(to_buffer));
}

void serializer_stream::check_stream_state() const {
    if (out_.rdstate() & (std::ios::badbit | std::ios::failbit)) throw serialize_error(io_failure_message);
}

// Opened for reading too, because copy_data() reads the bytes back from this buffer.
serializer_string::serializer_string()
    : string_holder(std::ios::in | std::ios::out), serializer_stream(string_holder::member) {}

serializer_string::serializer_string(serializer_string&& other)
    : string_holder(other.string_holder::member.str(), std::ios::in | std::ios::out),
      serializer_stream(string_holder::member) {}

}  // namespace tormo::util
