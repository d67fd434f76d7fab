/*
 * Parses a marker or an address range by running the matching Spirit grammar through one shared
 * template, which throws ParseError with the quoted text on refusal.
 */
#include "taint/marker_parser.h"

#include "taint/marker_grammar.h"

namespace tormo::taint::marker_parser {

namespace {

// Runs a fresh grammar over the whole text; text left after the start rule is refused.
template <class Grammar, class Result>
Result parse_whole(const std::string& text, const char* refusal) {
    // Value-initialised, so parts the text omits keep their defaults: "[0x10]" gives size 1.
    Result result{};
    const Grammar grammar;
    auto position = text.cbegin();
    const bool parsed = qi::phrase_parse(position, text.cend(), grammar, ascii::space, result);
    // phrase_parse succeeds on a matching prefix and skips trailing whitespace: "[0x10] " passes,
    // "[0x10] x" stops at the x.
    if (!parsed || position != text.cend()) {
        throw ParseError(std::string(refusal) + "'" + text + "'");
    }
    return result;
}

}  // namespace

Marker parse(const std::string& text) {
    return parse_whole<MarkerParser<std::string::const_iterator>, Marker>(text, "Invalid input for marker parser: ");
}

MemRange parse_address(const std::string& text) {
    return parse_whole<AddressParser<std::string::const_iterator>, MemRange>(text,
                                                                             "Invalid input for address parser: ");
}

}  // namespace tormo::taint::marker_parser
