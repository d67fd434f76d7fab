#pragma once
// The Spirit grammars behind marker_parser.h. Only marker_parser.cpp includes this.
//
// Whitespace (ASCII: bytes 9 to 13 and space) is skipped before every token, never
// inside a name or a number. Alternatives are tried in order from the same point.

#include <cstdint>
#include <limits>
#include <string>

#include <boost/phoenix/bind/bind_member_variable.hpp>
#include <boost/phoenix/core.hpp>
#include <boost/phoenix/function.hpp>
#include <boost/phoenix/object/static_cast.hpp>
#include <boost/phoenix/operator.hpp>
#include <boost/spirit/include/qi.hpp>

#include "taint/marker_parser.h"

namespace tormo::taint::marker_parser {

namespace qi = boost::spirit::qi;
namespace ascii = boost::spirit::ascii;
namespace phx = boost::phoenix;

using Skipper = ascii::space_type;

template <class Iterator>
using NumberRule = qi::rule<Iterator, std::uint64_t(), Skipper>;

// "0x" and 1 to 16 hexadecimal digits (leading zeros count), else decimal digits
// up to the largest 64-bit value. A seventeenth hexadecimal digit, an upper-case X,
// or a bare "0x" leave a character that the next token refuses.
template <class Iterator>
void define_number_rule(NumberRule<Iterator>& rule) {
    rule = qi::lexeme[qi::lit("0x") >> qi::uint_parser<std::uint64_t, 16, 1, 16>()] |
           qi::lexeme[qi::uint_parser<std::uint64_t, 10, 1, -1>()];
}

inline constexpr std::uint64_t max_slice_byte = std::numeric_limits<std::uint32_t>::max();
inline constexpr std::uint64_t max_selector = std::numeric_limits<std::uint16_t>::max();

struct AppendRegister {
    void operator()(Marker& marker, const RegSpan& span) const { marker.second.first.push_back(span); }
};
struct AppendMemory {
    void operator()(Marker& marker, const MemRange& range) const { marker.second.second.push_back(range); }
};

template <class Iterator>
class MarkerParser : public qi::grammar<Iterator, Marker(), Skipper> {
public:
    MarkerParser() : MarkerParser::base_type(marker_rule) {
        using phx::bind;
        using phx::static_cast_;
        using qi::_1;
        using qi::_pass;
        using qi::_val;
        using qi::lit;

        identifier_rule = qi::lexeme[ascii::alpha >> *(ascii::alnum | ascii::char_('_'))];

        define_number_rule(number_rule);

        // rax, rax[3], rax[0:3] (end included), rax[0:4[ (end excluded). Refused: an end
        // below the beginning, an empty slice with an excluded end, and a byte number
        // above 32 bits, which would be stored cut. A failed slice leaves its "[" to the
        // marker rule, which refuses it.
        const auto begin = bind(&RegSpan::begin, _val);
        const auto end = bind(&RegSpan::end, _val);
        register_span_rule =
            identifier_rule[bind(&RegSpan::name, _val) = _1] >>
            -(lit('[')[bind(&RegSpan::with_slice, _val) = true] >>
              number_rule[(_pass = _1 <= max_slice_byte, begin = static_cast_<std::uint32_t>(_1), end = begin)] >>
              -(lit(':') >>
                number_rule[(_pass = _1 <= max_slice_byte && _1 >= begin, end = static_cast_<std::uint32_t>(_1))]) >>
              (lit(']')[bind(&RegSpan::end_included, _val) = true] |
               lit('[')[(_pass = begin != end, bind(&RegSpan::end_included, _val) = false)]));

        // [phy:0x1000], [fs:0x20], [0x1000], [0x23:0x1000] (selector and offset), each with
        // an optional ";size". A selector above 16 bits, which would be stored cut, is
        // refused.
        const auto offset = bind(&MemRange::offset, _val);
        memory_range_rule =
            lit('[') >>
            (((address_type_rule[bind(&MemRange::type, _val) = _1] |
               SegReg_[bind(&MemRange::segment_register, _val) = _1]) >>
              lit(':') >> number_rule[offset = _1]) |
             (number_rule[(offset = _1, bind(&MemRange::segment_value, _val) = static_cast_<std::uint16_t>(_1))] >>
              -(lit(':')[(_pass = offset <= max_selector,
                          bind(&MemRange::segment_register, _val) = SegReg::undefined)] >>
                number_rule[offset = _1]))) >>
            -(lit(';') >> number_rule[bind(&MemRange::size, _val) = _1]) >> lit(']');

        address_type_rule = lit("phy")[_val = MemType::physical] | lit("lin")[_val = MemType::linear];

        SegReg_.add("ds", SegReg::ds)("cs", SegReg::cs)("fs", SegReg::fs)("gs", SegReg::gs)("es", SegReg::es)(
            "ss", SegReg::ss);

        const phx::function<AppendRegister> append_register;
        const phx::function<AppendMemory> append_memory;
        marker_rule =
            identifier_rule[bind(&Marker::first, _val) = _1] >> lit(':') >> lit('{') >>
            ((register_span_rule[append_register(_val, _1)] | memory_range_rule[append_memory(_val, _1)]) % lit(',')) >>
            lit('}');
    }

    MarkerParser(const MarkerParser&) = delete;
    MarkerParser& operator=(const MarkerParser&) = delete;

private:
    qi::rule<Iterator, std::string(), Skipper> identifier_rule;
    NumberRule<Iterator> number_rule;
    qi::rule<Iterator, RegSpan(), Skipper> register_span_rule;
    qi::rule<Iterator, MemRange(), Skipper> memory_range_rule;
    qi::rule<Iterator, MemType(), Skipper> address_type_rule;
    qi::symbols<char, SegReg> SegReg_;
    qi::rule<Iterator, Marker(), Skipper> marker_rule;
};

// A memory range alone: an offset and an optional size, without type or selector.
template <class Iterator>
class AddressParser : public qi::grammar<Iterator, MemRange(), Skipper> {
public:
    AddressParser() : AddressParser::base_type(address_rule) {
        using phx::bind;
        using qi::_1;
        using qi::_val;
        using qi::lit;

        define_number_rule(number_rule);
        address_rule = lit('[') >> number_rule[bind(&MemRange::offset, _val) = _1] >>
                       -(lit(';') >> number_rule[bind(&MemRange::size, _val) = _1]) >> lit(']');
    }

    AddressParser(const AddressParser&) = delete;
    AddressParser& operator=(const AddressParser&) = delete;

private:
    qi::rule<Iterator, MemRange(), Skipper> address_rule;
    NumberRule<Iterator> number_rule;
};

}  // namespace tormo::taint::marker_parser
