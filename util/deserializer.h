#pragma once
// The readers of the byte format: an abstract deserializer; deserializer_view, which
// reads straight from bytes held elsewhere (an RPC answer) and is what answers are read
// with; and, for callers that really hold a stream, one over a borrowed input stream and
// one over a string stream holding its own copy of the bytes. How the bytes become
// values is util/codec.h's.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <sstream>
#include <string>
#include <string_view>

#include <boost/utility/base_from_member.hpp>

#include "util/type_registry.h"

namespace tormo::util {

class deserializer {
public:
    using registrar_type = TypeRegistrar<DeserializableTypeConcept, DeserializableTypeModel>;

    deserializer() = default;
    deserializer(const deserializer&) = delete;
    deserializer& operator=(const deserializer&) = delete;
    virtual ~deserializer() = default;

    virtual bool is_valid() const = 0;
    // No version travels in the bytes.
    virtual int version() const { return 0; }
    // Reads size bytes into data; a short read stores what it found and fails the stream.
    virtual void do_read(char* data, unsigned long size) = 0;
    // How many bytes are left to read, or the largest value when the stream cannot
    // tell. Counts read off the wire are checked against it before anything is sized
    // from them.
    virtual std::uint64_t bytes_left() const = 0;
    // What bytes_left() answers for a stream that cannot tell.
    static constexpr std::uint64_t unknown_bytes_left = ~std::uint64_t{0};

    template <class T>
    void register_types() {
        registry_.template register_types<deserializer, T>();
    }
    const registrar_type& registry() const { return registry_; }

private:
    registrar_type registry_;
};

class deserializer_stream : public deserializer {
public:
    // in must outlive this object.
    explicit deserializer_stream(std::istream& in) : in_(in) {}

    bool is_valid() const override;
    // Checks the stream first, so a read that ran short is reported by the next one.
    void do_read(char* data, unsigned long size) override;
    std::uint64_t bytes_left() const override;

    virtual std::istream& stream() { return in_; }
    virtual const std::istream& stream() const { return in_; }

    // Throws deserialize_error "I/O operation failed" when the fail or bad bit is set.
    // Public so that a caller can tell whether the last value read arrived whole.
    void check_stream_state() const;

private:
    std::istream& in_;
};

// Reads from a view of bytes that it does not own (they must outlive it): a pointer moves
// over them, with no stream and no virtual call per field. Its failures are a stream's:
// a read that runs short stores the bytes it found and fails the reader, and the next
// read throws deserialize_error "I/O operation failed".
class deserializer_view final : public deserializer {
public:
    deserializer_view() = default;
    explicit deserializer_view(std::string_view bytes) : next_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    bool is_valid() const override { return !failed_; }
    void do_read(char* data, unsigned long size) override { read(data, size); }
    std::uint64_t bytes_left() const override { return static_cast<std::uint64_t>(end_ - next_); }

    // do_read without the virtual call.
    void read(char* data, std::size_t size) {
        check_state();
        const auto available = static_cast<std::size_t>(end_ - next_);
        if (size > available) {
            if (available != 0) std::memcpy(data, next_, available);
            next_ = end_;
            failed_ = true;
            return;
        }
        if (size != 0) std::memcpy(data, next_, size);
        next_ += size;
    }

    // For reading a group of fields with one bounds check: where the next byte is, and
    // moving on to a position up to which the caller has made sure bytes are left
    // (bytes_left()).
    const char* position() const { return next_; }
    void move_to(const char* position) { next_ = position; }

    // Throws deserialize_error "I/O operation failed" once a read has run short.
    void check_state() const {
        if (failed_) [[unlikely]]
            throw_io_failure();
    }

private:
    [[noreturn]] static void throw_io_failure();

    const char* next_ = nullptr;
    const char* end_ = nullptr;
    bool failed_ = false;
};

// The string stream is a base listed before deserializer_stream so that it is built
// before, and destroyed after, the base that borrows it.
class deserializer_string : private boost::base_from_member<std::stringstream>, public deserializer_stream {
    using string_holder = boost::base_from_member<std::stringstream>;

public:
    deserializer_string();
    explicit deserializer_string(const std::string& bytes);
    // The new reader gets its own copy of every byte of other's stream, read from the
    // first byte, and an empty registry; other is left as it was.
    deserializer_string(deserializer_string&& other);

    std::stringstream& stream() override { return string_holder::member; }
    const std::stringstream& stream() const override { return string_holder::member; }
};

}  // namespace tormo::util
