/*
 * Reads raw bytes from a standard stream and reports failures one step late: a short read only
 * sets the stream's bits, and the check ahead of the next read throws.
 */
#include "util/deserializer.h"

#include "util/errors.h"

namespace tormo::util {

// Stricter than check_stream_state(): good() is also false when only the end-of-file bit is set.
bool deserializer_stream::is_valid() const { return in_.good(); }

void deserializer_stream::do_read(char* data, unsigned long size) {
    check_stream_state();
    in_.read(data, static_cast<std::streamsize>(size));
}

std::uint64_t deserializer_stream::bytes_left() const {
    auto* buffer = in_.rdbuf();
    if (buffer == nullptr) return 0;
    // Measured on the buffer, not the stream, so that the stream's state bits stay as
    // they are.
    const auto here = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    if (here == std::streampos(-1)) return unknown_bytes_left;
    const auto end = buffer->pubseekoff(0, std::ios::end, std::ios::in);
    // Put the read position back before looking at end, so that the early return below also leaves
    // it in place. With 10 bytes and 4 consumed, the result is 6.
    buffer->pubseekpos(here, std::ios::in);
    if (end == std::streampos(-1) || end < here) return unknown_bytes_left;
    return static_cast<std::uint64_t>(end - here);
}

void deserializer_stream::check_stream_state() const {
    if (in_.rdstate() & (std::ios::badbit | std::ios::failbit)) throw deserialize_error(io_failure_message);
}

void deserializer_view::throw_io_failure() { throw deserialize_error(io_failure_message); }

deserializer_string::deserializer_string() : deserializer_string(std::string()) {}

deserializer_string::deserializer_string(const std::string& bytes)
    : string_holder(bytes, std::ios::in | std::ios::out), deserializer_stream(string_holder::member) {}

// The stream base holds a reference, so it has to be bound to this object's own string stream.
deserializer_string::deserializer_string(deserializer_string&& other)
    : string_holder(other.string_holder::member.str(), std::ios::in | std::ios::out),
      deserializer_stream(string_holder::member) {}

}  // namespace tormo::util
