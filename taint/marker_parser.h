#pragma once
// Parser of the text form of taint markers, m:{rax[0:3], [phy:0x1000;8]}, and of a
// memory range alone, [0x1000;8]. It judges syntax only: register names, byte numbers
// and addresses are taken as written, and it keeps nothing between calls.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tormo::taint::marker_parser {

// One register item: the register alone (rax), or a slice of its bytes (rax[0:3],
// rax[0:4[). Without a slice, begin and end mean nothing.
struct RegSpan {
    std::string name;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    bool with_slice = false;
    // True: byte `end` belongs to the slice; false: the slice stops before it.
    bool end_included = false;

    bool operator==(const RegSpan&) const = default;
};

enum class MemType : std::uint32_t { logical = 0, linear = 1, physical = 2 };

// gs comes before fs here, as in the Python enumeration.
enum class SegReg : std::uint32_t { ds = 0, cs = 1, gs = 2, fs = 3, es = 4, ss = 5, undefined = 6 };

// One memory item. A numeric address without selector ([0x12345]) keeps the low 16
// bits of its offset in segment_value; a selector ([0x23:0x1000]) is told apart by
// segment_register being `undefined`.
struct MemRange {
    MemType type = MemType::logical;
    SegReg segment_register = SegReg::ds;
    std::uint16_t segment_value = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 1;

    bool operator==(const MemRange&) const = default;
};

// The items of a marker, register items and memory items apart, each in text order.
using TaintedItems = std::pair<std::vector<RegSpan>, std::vector<MemRange>>;
// The marker name and its items.
using Marker = std::pair<std::string, TaintedItems>;

// A refused text. The message quotes the whole text, which may hold any byte: what()
// ends at the first NUL, message() holds all of it.
class ParseError : public std::runtime_error {
public:
    explicit ParseError(const std::string& message) : std::runtime_error(message), message_(message) {}

    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

// Both throw ParseError on any text the grammar refuses, and on numbers that would not
// fit in their field (a slice byte above 32 bits, a selector above 16 bits).
Marker parse(const std::string& text);
MemRange parse_address(const std::string& text);

}  // namespace tormo::taint::marker_parser
