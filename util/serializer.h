#pragma once
// The writers of the byte format: an abstract serializer, one over a borrowed output
// stream, and one over a string stream of its own whose str() is the payload of a
// classic call. What goes into the bytes is util/codec.h's.

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include <boost/utility/base_from_member.hpp>

#include "util/type_registry.h"

namespace tormo::util {

class serializer {
public:
    using registrar_type = TypeRegistrar<SerializableTypeConcept, SerializableTypeModel>;

    serializer() = default;
    serializer(const serializer&) = delete;
    serializer& operator=(const serializer&) = delete;
    virtual ~serializer() = default;

    // True while the stream can still be written.
    virtual bool is_valid() const = 0;
    // Appends size bytes taken from data.
    virtual void do_write(const char* data, unsigned long size) = 0;

    template <class T>
    void register_types() {
        registry_.template register_types<serializer, const T>();
    }
    const registrar_type& registry() const { return registry_; }

private:
    registrar_type registry_;
};

class serializer_stream : public serializer {
public:
    // out must outlive this object.
    explicit serializer_stream(std::ostream& out) : out_(out) {}

    bool is_valid() const override;
    // Checks the stream first, so a write that failed is reported by the next one.
    void do_write(const char* data, unsigned long size) override;

    // Every byte in the stream; the write position is left where it was.
    virtual std::int64_t compute_bytes_count() const;
    // Moves every byte still readable from this stream's buffer to to's write position.
    virtual void copy_data(serializer_stream& to) const;

    virtual std::ostream& stream() { return out_; }
    virtual const std::ostream& stream() const { return out_; }

    // Throws serialize_error "I/O operation failed" when the fail or bad bit is set.
    void check_stream_state() const;

private:
    std::ostream& out_;
};

// Appends to a byte string of its own, with no stream between: what a classic call builds
// its payload with.
class serializer_buffer final : public serializer {
public:
    bool is_valid() const override { return true; }
    void do_write(const char* data, unsigned long size) override { bytes_.append(data, size); }

    const std::string& bytes() const { return bytes_; }
    // Hands the bytes over; the writer is left empty.
    std::string take_bytes() { return std::move(bytes_); }

private:
    std::string bytes_;
};

// The string stream is a base listed before serializer_stream so that it is built
// before, and destroyed after, the base that borrows it.
class serializer_string : private boost::base_from_member<std::stringstream>, public serializer_stream {
    using string_holder = boost::base_from_member<std::stringstream>;

public:
    serializer_string();
    // The new writer gets its own copy of every byte of other's stream, positioned at
    // the first byte, and an empty registry; other is left as it was.
    serializer_string(serializer_string&& other);

    std::stringstream& stream() override { return string_holder::member; }
    const std::stringstream& stream() const override { return string_holder::member; }
};

}  // namespace tormo::util
