// Converts an answer that a feature could receive, built from any bytes, as the feature's
// client converts it: read under the connection's own reader limits and the message's traversal
// budget, then turned into the library's values by the client's own conversions. Bad bytes
// must be refused, by the reader (a kj::Exception of its own, below) or by the conversion
// (network::MalformedAnswer); anything else fails, as do a crash, a leak, a hang, an allocation
// sized by a count off the wire, and values that take more at once than the budget lets through
// (fuzz/fuzzed_conversions.h): an answer whose pointers share one object reads as many copies
// of it.
//
// Input: a selector byte (an entry of `conversions`, in its order), then a message as it
// travels: its segment table, then its segments.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>

#include <capnp/serialize.h>
#include <kj/array.h>
#include <kj/exception.h>

#include "capnp/client/src/errors.h"
#include "fuzz/fuzzed_conversions.h"
#include "fuzz/peak_bytes.h"

namespace {

using namespace tormo::fuzz;

// The reader's refusals of bytes that are no message of the schema, by their texts. Its other
// exceptions (an assertion of the library's own) are faults.
constexpr std::string_view reader_refusals[] = {
    "Message ",  // contains, contained, ends prematurely, is too deeply-nested, has too many...
    "Exceeded message traversal limit",
    "INLINE_COMPOSITE list",
    "Found bit list",
    "Found non-bit list",
    "Found struct list",
    "Expected ",  // a list of other elements than the schema's
    "Struct list pointer's elements overran size",
    "Unknown pointer type",
    "unknown pointer type",
    "Unexpected FAR pointer",
    "Unexpected OTHER pointer",
    "Second word of double-far pad",
    "Root location out-of-bounds",
    "Text blob missing NUL terminator",
    // An assertion of the library that bytes reach: a far pointer that lands on another one,
    // met when a pointer is asked whether it is null.
    "far pointer not followed?",
};

bool refused_by_reader(const kj::Exception& failure) {
    // Whole: the values it quotes may hold zero bytes.
    const auto text = failure.getDescription();
    const std::string_view description(text.begin(), text.size());
    for (const auto refusal : reader_refusals) {
        if (description.find(refusal) != std::string_view::npos) return true;
    }
    return false;
}

[[noreturn]] void fail(const char* what, const char* text) {
    std::fprintf(stderr, "%s: %s\n", what, text);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto& conversion = conversions[data[0] % conversions.size()];
    // Words as a message is read into: aligned, a trailing partial word dropped.
    auto words = kj::heapArray<capnp::word>((size - 1) / sizeof(capnp::word));
    std::memcpy(words.begin(), data + 1, words.asBytes().size());
    try {
        // Read as the connection reads a message: under its limits and the message's budget.
        auto message = kj::heap<capnp::FlatArrayMessageReader>(words, reader_options());
        const auto message_words = static_cast<std::size_t>(message->getEnd() - words.begin());
        const PeakBytes values(most_bytes_held(conversion, message_words), true);
        auto answer = with_traversal_budget(kj::mv(message), reader_options());
        conversion.convert(*answer);
    } catch (const tormo::network::MalformedAnswer&) {
    } catch (const kj::Exception& failure) {
        if (!refused_by_reader(failure)) fail("Not a refusal of the reader", failure.getDescription().cStr());
    } catch (const std::exception& failure) {
        fail("Not a refusal of the conversion", failure.what());
    }
    return 0;
}
