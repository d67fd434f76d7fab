// Reads a value that an answer could carry, or a list of one or a map to one, from any
// bytes with the reader answers are read with. Bad bytes must end in the reader's refusal
// (util::deserialize_error, or the register table's std::out_of_range for an id beyond it);
// any other exception fails, as do a crash, a leak or an allocation sized by a count off the
// wire; and
// whatever reads is written again, and reading and writing those bytes once more must
// give the same bytes.
//
// Input: a selector byte (fuzz/fuzzed_types.h), then the bytes to read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzzed_types.h"
#include "util/codec.h"

namespace {

using namespace tormo;

template <class T>
struct writable : std::bool_constant<util::details::described_by_wire<T>> {};
template <class T>
struct writable<std::vector<T>> : writable<T> {};
template <class K, class T>
struct writable<std::map<K, T>> : writable<T> {};

template <class T>
std::string write(const T& value) {
    util::serializer_buffer out;
    util::serialize(out, value);
    return out.take_bytes();
}

// What the register table says of an id beyond it.
constexpr std::string_view register_id_refusal = "The requested register id is out of range";

// Reads a whole T from bytes as a classic answer is read; false when the bytes are refused.
template <class T>
bool read(std::string_view bytes, T& value) {
    try {
        util::deserializer_view in(bytes);
        util::deserialize(in, value);
        util::check_read(in);
        return true;
    } catch (const util::deserialize_error&) {
        return false;
    } catch (const std::out_of_range& refused) {
        // Only the register table refuses this way (an id beyond it); any other is a fault.
        if (std::string_view(refused.what()) != register_id_refusal) throw;
        return false;
    }
}

template <class T>
void round_trip(std::string_view bytes) {
    T value = util::details::default_value<T>();
    if (!read(bytes, value)) return;
    if constexpr (writable<T>::value) {
        const std::string written = write(value);
        T again = util::details::default_value<T>();
        util::deserializer_view in(written);
        util::deserialize(in, again);
        util::check_read(in);
        if (in.bytes_left() != 0 || write(again) != written) std::abort();
    }
}

using Check = void (*)(std::string_view);

template <class... Ts>
constexpr auto checks(fuzz::type_list<Ts...>) {
    return std::array<Check, 3 * sizeof...(Ts)>{&round_trip<Ts>..., &round_trip<std::vector<Ts>>...,
                                                &round_trip<std::map<std::uint64_t, Ts>>...};
}

constexpr auto all_checks = checks(fuzz::answer_types{});

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    all_checks[data[0] % all_checks.size()](std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
}
