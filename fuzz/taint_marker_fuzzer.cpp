// libFuzzer target of the taint-marker and memory-range parsers: any bytes either parse
// into records that hold together or are refused with the message that quotes them
// whole. Any other exception, or a crash, is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "taint/marker_parser.h"

namespace {

using namespace tormo::taint::marker_parser;

void check(bool holds) {
    if (!holds) std::abort();
}

void check_span(const RegSpan& span) {
    check(!span.name.empty());
    if (!span.with_slice) {
        check(span.begin == 0 && span.end == 0 && !span.end_included);
    } else {
        check(span.begin <= span.end);
        check(span.end_included || span.begin < span.end);
    }
}

void check_range(const MemRange& range) {
    // A typed address has no segment; a selector only goes with a logical address.
    if (range.type != MemType::logical) check(range.segment_register == SegReg::ds && range.segment_value == 0);
    check(range.segment_register <= SegReg::undefined);
}

template <class Parse>
void check_refusal(Parse parse_text, const std::string& text, const std::string& prefix) {
    try {
        parse_text(text);
    } catch (const ParseError& error) {
        check(error.message() == prefix + "'" + text + "'");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    check_refusal(
        [](const std::string& input) {
            const Marker marker = parse(input);
            check(!marker.first.empty());
            check(!marker.second.first.empty() || !marker.second.second.empty());
            for (const auto& span : marker.second.first) check_span(span);
            for (const auto& range : marker.second.second) check_range(range);
        },
        text, "Invalid input for marker parser: ");
    check_refusal(
        [](const std::string& input) {
            const MemRange range = parse_address(input);
            check(range.type == MemType::logical && range.segment_register == SegReg::ds && range.segment_value == 0);
        },
        text, "Invalid input for address parser: ");
    return 0;
}
