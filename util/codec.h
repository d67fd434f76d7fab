#pragma once
// The byte format of classic services: how each kind of field is written and read.
//
// A payload is the concatenation of its values' encodings, with no header, tags,
// names, lengths of class values or padding. Integers are little-endian at their own
// width; a bool is one byte (a reader takes any non-zero byte as true); an enumeration
// is its underlying integer; a string, a vector and a map start with an unsigned
// 64-bit count; an optional is a flag byte followed by the value when present; pairs
// and tuples are their members in order; a tormo::arch::Register is its identifier as
// 8 bytes; a class value is its fields in its wire order.
//
// Use: util::serialize(writer, value) appends a value; util::deserialize(reader, value)
// fills an existing value from the next bytes.
//
// Adding a value type
// -------------------
// Give the type a static member that lists its fields in the order they travel (which
// may differ from the member order); the writer and the reader both use it, so they
// cannot drift apart:
//
//     struct MappedMemoryArea {
//         std::uint64_t begin = 0;
//         std::uint64_t size = 0;
//         static auto wire(auto& self) { return std::tie(self.begin, self.size); }
//     };
//
// Fields may be of any kind above, other value types included. A derived type that
// travels with its own fields first writes
// `std::tuple_cat(std::tie(self.pattern), Base::wire(self))`. Give every scalar field a
// default (zero unless the type says otherwise) and every enumeration a fixed
// underlying type: its width is its width on the wire.
//
// Only a type with a reading rule of its own hand-writes it, as a member template
// `template <class Reader> void deserialize(Reader& in)` (and likewise
// `template <class Writer> void serialize(Writer& out) const` for writing); such a
// member takes precedence over `wire`. Hand-written readers use util::deserialize for
// their fields, and check_read() after each element of a count read off the wire.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "arch/register.h"
#include "util/demangler.h"
#include "util/deserializer.h"
#include "util/errors.h"
#include "util/serializer.h"

namespace tormo::util {

static_assert(std::endian::native == std::endian::little,
              "scalars are written as their in-memory bytes, which the format defines as little-endian");

namespace details {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

template <class T>
struct is_map : std::false_type {};
template <class K, class V, class C, class A>
struct is_map<std::map<K, V, C, A>> : std::true_type {};

template <class T>
struct is_pair : std::false_type {};
template <class A, class B>
struct is_pair<std::pair<A, B>> : std::true_type {};

template <class T>
struct is_tuple_like : std::false_type {};
template <class A, class B>
struct is_tuple_like<std::pair<A, B>> : std::true_type {};
template <class... Ts>
struct is_tuple_like<std::tuple<Ts...>> : std::true_type {};

template <class T>
concept described_by_wire = requires(T& value) { T::wire(value); };
template <class T, class Writer>
concept writes_itself = requires(const T& value, Writer& out) { value.serialize(out); };
template <class T, class Reader>
concept reads_itself = requires(T& value, Reader& in) { value.deserialize(in); };

// Integers that travel as their own bytes, in one block when they fill a vector.
template <class T>
inline constexpr bool is_plain_integer = std::is_integral_v<T> && !std::is_same_v<T, bool>;
template <class T>
struct is_integer_vector : std::false_type {};
template <class T, class A>
struct is_integer_vector<std::vector<T, A>> : std::bool_constant<is_plain_integer<T>> {};

template <class Writer, class T>
void serialize_impl(Writer& out, const T& value);
template <class Reader, class T>
void deserialize_impl(Reader& in, T& value);

// The reader over a view of the bytes gets the fast paths below; every other reader goes
// field by field through do_read.
template <class Reader>
inline constexpr bool is_view_reader = std::is_same_v<Reader, deserializer_view>;

// The fields of a value type as a tuple of references, in wire order.
template <class T>
using wire_fields = decltype(T::wire(std::declval<T&>()));

template <class T>
consteval std::size_t fixed_wire_size();
template <class T>
consteval std::size_t min_wire_size();

template <class Tuple>
struct tuple_wire_size;
template <class... Members>
struct tuple_wire_size<std::tuple<Members...>> {
    static constexpr bool all_fixed = ((fixed_wire_size<std::remove_cvref_t<Members>>() != 0) && ...);
    static constexpr std::size_t fixed = all_fixed ? (fixed_wire_size<std::remove_cvref_t<Members>>() + ... + 0) : 0;
    static constexpr std::size_t min = (min_wire_size<std::remove_cvref_t<Members>>() + ... + 0);
};
template <class A, class B>
struct tuple_wire_size<std::pair<A, B>> : tuple_wire_size<std::tuple<A, B>> {};

// Whether T's fields are listed by wire() and read by the generic code.
template <class T>
inline constexpr bool read_by_wire_list = described_by_wire<T> && !reads_itself<T, deserializer_view>;

// The number of bytes every value of T takes on the wire, or 0 when that depends on the
// value (strings, lists, optionals, hand-written readers).
template <class T>
consteval std::size_t fixed_wire_size() {
    if constexpr (std::is_same_v<T, bool>) {
        return 1;
    } else if constexpr (is_plain_integer<T>) {
        return sizeof(T);
    } else if constexpr (std::is_enum_v<T>) {
        return sizeof(std::underlying_type_t<T>);
    } else if constexpr (std::is_same_v<T, arch::Register>) {
        return sizeof(std::uint64_t);
    } else if constexpr (is_tuple_like<T>::value) {
        return tuple_wire_size<T>::fixed;
    } else if constexpr (read_by_wire_list<T>) {
        return tuple_wire_size<wire_fields<T>>::fixed;
    } else {
        return 0;
    }
}

// The fewest bytes a value of T can take: what bounds the room reserved for a list from
// the bytes that are actually left.
template <class T>
consteval std::size_t min_wire_size() {
    std::size_t size = 1;
    if constexpr (fixed_wire_size<T>() != 0) {
        size = fixed_wire_size<T>();
    } else if constexpr (std::is_same_v<T, std::string> || is_vector<T>::value || is_map<T>::value) {
        size = sizeof(std::uint64_t);
    } else if constexpr (is_tuple_like<T>::value) {
        size = tuple_wire_size<T>::min;
    } else if constexpr (read_by_wire_list<T>) {
        size = tuple_wire_size<wire_fields<T>>::min;
    }
    return size == 0 ? 1 : size;
}

// The number of elements (counted by walking them), then each element.
template <class Writer, class Iterator>
void serialize_iterable(Writer& out, Iterator first, Iterator last) {
    serialize_impl(out, static_cast<std::uint64_t>(std::distance(first, last)));
    for (; first != last; ++first) serialize_impl(out, *first);
}

// Registers T and the class types of its fields, all of which a value of fixed wire size
// always holds: done once for a whole list of them.
template <class T>
void register_fixed_types(deserializer_view& in) {
    const auto each_member = [&in]<class... Members>(std::tuple<Members...>*) {
        (register_fixed_types<std::remove_cvref_t<Members>>(in), ...);
    };
    if constexpr (is_tuple_like<T>::value) {
        each_member(static_cast<decltype(std::tuple_cat(std::declval<T&>()))*>(nullptr));
    } else if constexpr (read_by_wire_list<T>) {
        in.register_types<T>();
        each_member(static_cast<wire_fields<T>*>(nullptr));
    }
}

// Decodes a value of fixed wire size from at, whose bytes the caller has made sure are
// there, and moves at past it: no bounds check and no failure state per field. A register
// id is mapped once the reader has moved past it, so that one the table rejects leaves the
// bytes up to it consumed, as the field-by-field path does. Inlined whole, so that the
// position stays in a register across the fields of a list's elements.
template <class T>
[[gnu::always_inline]] inline void decode_fixed(deserializer_view& in, const char*& at, T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        value = *at++ != 0;
    } else if constexpr (is_plain_integer<T>) {
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
    } else if constexpr (std::is_enum_v<T>) {
        std::underlying_type_t<T> underlying;
        std::memcpy(&underlying, at, sizeof underlying);
        at += sizeof underlying;
        value = static_cast<T>(underlying);
    } else if constexpr (std::is_same_v<T, arch::Register>) {
        std::uint64_t id;
        std::memcpy(&id, at, sizeof id);
        at += sizeof id;
        in.move_to(at);
        value = arch::Description::register_from_id(id);
    } else if constexpr (is_tuple_like<T>::value) {
        std::apply([&](auto&... member) { (decode_fixed(in, at, member), ...); }, value);
    } else {
        std::apply([&](auto&... field) { (decode_fixed(in, at, field), ...); }, T::wire(value));
    }
}

// The value an element starts from before it is read: a register has no default of its
// own and starts as id 0.
template <class T>
T default_value() {
    if constexpr (std::is_same_v<T, arch::Register>) {
        return arch::Register(0);
    } else if constexpr (is_pair<T>::value) {
        return T(default_value<typename T::first_type>(), default_value<typename T::second_type>());
    } else {
        return T{};
    }
}

template <class Reader>
void check_element(Reader& in) {
    if (!in.is_valid()) throw deserialize_error(io_failure_message);
}

// Reads a count, then that many Elements, each from its default value, handed to out.
// Nothing is sized from the count: it comes off the wire. Every element takes bytes
// and a stream that ran short stops the loop with an error, so a false count costs no
// more time or memory than the bytes that actually came.
template <class Element, class Reader, class Output>
void deserialize_iterable(Reader& in, Output out) {
    std::uint64_t count = 0;
    deserialize_impl(in, count);
    for (std::uint64_t i = 0; i < count; ++i) {
        Element element = default_value<Element>();
        deserialize_impl(in, element);
        check_element(in);
        *out++ = std::move(element);
    }
}

// Appends an element built in place from its default and filled by read; an element that
// read leaves by an exception is dropped again. Inlined, like decode_fixed.
template <class Vector, class Read>
[[gnu::always_inline]] inline void append_in_place(Vector& value, Read read) {
    auto& element = value.emplace_back(default_value<typename Vector::value_type>());
    try {
        read(element);
    } catch (...) {
        value.pop_back();
        throw;
    }
}

// A list read into the vector itself, each element in place. Room is reserved for no more
// elements than the bytes left could hold, so a false count reserves nothing the answer
// did not bring.
template <class Reader, class Vector>
void read_list(Reader& in, Vector& value) {
    using Element = typename Vector::value_type;
    std::uint64_t count = 0;
    deserialize_impl(in, count);
    if (count == 0) return;
    if (const std::uint64_t left = in.bytes_left(); left != deserializer::unknown_bytes_left) {
        value.reserve(value.size() + static_cast<std::size_t>(std::min(count, left / min_wire_size<Element>())));
    }
    std::uint64_t i = 0;
    if constexpr (is_view_reader<Reader> && fixed_wire_size<Element>() != 0) {
        // The elements whose bytes are all there, with one bounds check for all of them.
        const std::uint64_t whole = std::min(count, in.bytes_left() / fixed_wire_size<Element>());
        if (whole != 0) register_fixed_types<Element>(in);
        const char* at = in.position();
        for (; i < whole; ++i) append_in_place(value, [&](Element& element) { decode_fixed(in, at, element); });
        in.move_to(at);
    }
    // Any others, field by field: an element that ran short is an error.
    for (; i < count; ++i) {
        append_in_place(value, [&in](Element& element) {
            deserialize_impl(in, element);
            check_element(in);
        });
    }
}

// A block of bytes (a string's, or a vector of byte-sized integers), read into a target
// that grows no faster than the bytes arrive: a count beyond what is left fails at once,
// and a stream that cannot tell what is left is read in bounded steps and fails when
// they run short. A failed reader is reported even for a count of 0.
template <class Reader, class ByteContainer>
void read_byte_block(Reader& in, ByteContainer& value, std::uint64_t count) {
    const std::uint64_t left = in.bytes_left();
    if (count > left) throw deserialize_error(io_failure_message);
    if constexpr (is_view_reader<Reader>) {
        in.check_state();
        const auto* first = reinterpret_cast<const typename ByteContainer::value_type*>(in.position());
        value.assign(first, first + count);
        in.move_to(in.position() + count);
        return;
    }
    if (left != deserializer::unknown_bytes_left) {
        value.resize(count);
        in.do_read(reinterpret_cast<char*>(value.data()), count);
        check_element(in);
        return;
    }
    constexpr std::uint64_t step_limit = std::uint64_t{1} << 20;
    std::uint64_t done = 0;
    do {
        const std::uint64_t step = std::min(count - done, step_limit);
        value.resize(done + step);
        in.do_read(reinterpret_cast<char*>(value.data()) + done, step);
        done += step;
    } while (done < count && in.is_valid());
    check_element(in);
}

// Byte-sized integers travel as raw bytes, so a vector of them is read as one block
// (bool is excluded: its bytes are normalised one by one).
template <class T>
struct is_byte_vector : std::false_type {};
template <class T, class A>
struct is_byte_vector<std::vector<T, A>>
    : std::bool_constant<std::is_integral_v<T> && sizeof(T) == 1 && !std::is_same_v<T, bool>> {};

template <class Writer, class T>
void write_fields(Writer& out, const T& value) {
    if constexpr (writes_itself<T, Writer>) {
        value.serialize(out);
    } else {
        static_assert(described_by_wire<T>, "a value type lists its fields with a static wire(self) member");
        std::apply([&out](const auto&... field) { (serialize_impl(out, field), ...); }, T::wire(value));
    }
}

template <class Reader, class T>
void read_fields(Reader& in, T& value) {
    if constexpr (reads_itself<T, Reader>) {
        value.deserialize(in);
    } else {
        static_assert(described_by_wire<T>, "a value type lists its fields with a static wire(self) member");
        std::apply([&in](auto&... field) { (deserialize_impl(in, field), ...); }, T::wire(value));
    }
}

// The class-value write path: register the type, then hand the value to the model of
// its dynamic type when that is not T (a derived type written through a base), else
// write T's fields.
template <class Writer, class T>
void serialize_object(Writer& out, const T& value) {
    out.template register_types<T>();
    const std::uint64_t dynamic_hash = std::is_polymorphic_v<T> ? typeid(value).hash_code() : type_hash<T>();
    auto* dynamic_model = out.registry().find(dynamic_hash);
    if (dynamic_model == nullptr) {
        const std::string name = gcc_demangler::demangle_name(typeid(value).name());
        throw serialize_error("Type " + name +
                              " is a sub class that has not been registered for serialization! Call "
                              "'to.template register_types<" +
                              name +
                              ">()' (where to is the serializer instance) prior serializing for proper "
                              "registration.");
    }
    auto* static_model = out.registry().find(type_hash<T>());
    if (static_model == nullptr) {
        throw serialize_error("The current type " + demangled_type_name<T>() +
                              " has not been registered. This should not be possible ?");
    }
    if (dynamic_model->hash_code() != static_model->hash_code()) {
        const void* most_derived = &value;
        if constexpr (std::is_polymorphic_v<T>) most_derived = dynamic_cast<const void*>(&value);
        serializer& abstract_writer = out;
        dynamic_model->invoke(&abstract_writer, most_derived);
        return;
    }
    write_fields(out, value);
}

// The class-value read path: register the type, then read its fields in place. A value of
// fixed wire size read from a view is bounds-checked once, as a whole, when its bytes are
// all there; otherwise it goes field by field, which also keeps what a short read stores.
template <class Reader, class T>
void deserialize_object(Reader& in, T& value) {
    if constexpr (is_view_reader<Reader> && fixed_wire_size<T>() != 0) {
        if (in.bytes_left() >= fixed_wire_size<T>()) {
            register_fixed_types<T>(in);
            const char* at = in.position();
            decode_fixed(in, at, value);
            in.move_to(at);
            return;
        }
    }
    in.template register_types<T>();
    read_fields(in, value);
}

template <class Writer, class T>
void serialize_impl(Writer& out, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        const std::uint8_t byte = value ? 1 : 0;
        out.do_write(reinterpret_cast<const char*>(&byte), 1);
    } else if constexpr (is_plain_integer<T>) {
        out.do_write(reinterpret_cast<const char*>(&value), sizeof value);
    } else if constexpr (std::is_enum_v<T>) {
        serialize_impl(out, static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_same_v<T, std::string>) {
        serialize_impl(out, static_cast<std::uint64_t>(value.size()));
        out.do_write(value.data(), value.size());
    } else if constexpr (is_optional<T>::value) {
        serialize_impl(out, value.has_value());
        if (value) serialize_impl(out, *value);
    } else if constexpr (is_integer_vector<T>::value) {
        serialize_impl(out, static_cast<std::uint64_t>(value.size()));
        out.do_write(reinterpret_cast<const char*>(value.data()), value.size() * sizeof(typename T::value_type));
    } else if constexpr (is_vector<T>::value || is_map<T>::value) {
        serialize_iterable(out, value.begin(), value.end());
    } else if constexpr (is_tuple_like<T>::value) {
        std::apply([&out](const auto&... member) { (serialize_impl(out, member), ...); }, value);
    } else if constexpr (std::is_same_v<T, arch::Register>) {
        serialize_impl(out, value.id());
    } else {
        static_assert(std::is_class_v<T>, "no byte form for this type (floating point and pointers have none)");
        serialize_object(out, value);
    }
}

// A read that runs short stores the bytes it found over the target's previous value and
// leaves the stream failed; the next read throws.
template <class Reader, class T>
void deserialize_impl(Reader& in, T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        // Read as an integer: a bool may hold no byte value but 0 and 1.
        std::uint8_t byte = value ? 1 : 0;
        in.do_read(reinterpret_cast<char*>(&byte), 1);
        value = byte != 0;
    } else if constexpr (is_plain_integer<T>) {
        in.do_read(reinterpret_cast<char*>(&value), sizeof value);
    } else if constexpr (std::is_enum_v<T>) {
        auto underlying = static_cast<std::underlying_type_t<T>>(value);
        deserialize_impl(in, underlying);
        value = static_cast<T>(underlying);
    } else if constexpr (std::is_same_v<T, std::string>) {
        std::uint64_t count = 0;
        deserialize_impl(in, count);
        read_byte_block(in, value, count);
    } else if constexpr (is_optional<T>::value) {
        std::uint8_t flag = 0;
        deserialize_impl(in, flag);
        if (flag != 0) {
            auto present = default_value<typename T::value_type>();
            deserialize_impl(in, present);
            value = std::move(present);
        } else {
            value.reset();
        }
    } else if constexpr (is_byte_vector<T>::value) {
        std::uint64_t count = 0;
        deserialize_impl(in, count);
        value.clear();
        read_byte_block(in, value, count);
    } else if constexpr (std::is_same_v<T, std::vector<bool>>) {
        // Its elements are bits: no reference to build one in place.
        value.clear();
        deserialize_iterable<bool>(in, std::back_inserter(value));
    } else if constexpr (is_vector<T>::value) {
        value.clear();
        read_list(in, value);
    } else if constexpr (is_map<T>::value) {
        // Inserted with a hint after the previous entry: the first occurrence of a key wins.
        value.clear();
        deserialize_iterable<std::pair<typename T::key_type, typename T::mapped_type>>(
            in, std::inserter(value, value.end()));
    } else if constexpr (is_tuple_like<T>::value) {
        std::apply([&in](auto&... member) { (deserialize_impl(in, member), ...); }, value);
    } else if constexpr (std::is_same_v<T, arch::Register>) {
        std::uint64_t id = 0;
        deserialize_impl(in, id);
        value = arch::Description::register_from_id(id);
    } else {
        static_assert(std::is_class_v<T>, "no byte form for this type (floating point and pointers have none)");
        deserialize_object(in, value);
    }
}

}  // namespace details

// Appends value's encoding. The stream is checked once more afterwards, so that a
// failed last write is reported here rather than leaving a short payload to be sent.
template <class Writer, class T>
    requires std::is_base_of_v<serializer, Writer>
void serialize(Writer& out, const T& value) {
    details::serialize_impl(out, value);
    if (!out.is_valid()) throw serialize_error(io_failure_message);
}

// Fills value from the next bytes. Like every read, it reports a stream that already
// failed; a shortfall in its own last field is reported by the next read.
template <class Reader, class T>
    requires std::is_base_of_v<deserializer, Reader>
void deserialize(Reader& in, T& value) {
    details::deserialize_impl(in, value);
}

// For hand-written readers: throws "I/O operation failed" when the element just read
// ran short, so that a count larger than the bytes sent is an error.
template <class Reader>
    requires std::is_base_of_v<deserializer, Reader>
void check_read(Reader& in) {
    details::check_element(in);
}

}  // namespace tormo::util
