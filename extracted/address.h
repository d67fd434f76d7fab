#pragma once
// Places in the analysed machine: physical and virtual addresses, begin/end ranges,
// ranges of transitions and of virtual addresses, and the memory and port ranges used
// by a device.

#include <compare>
#include <concepts>
#include <cstdint>
#include <string>
#include <tuple>

namespace tormo::extracted {

enum class SegmentRegister : std::uint8_t {
    selector = 0,  // the address names its segment by segment_index
    none = 1,      // linear address
    cs = 2,
    ds = 3,
    es = 4,
    fs = 5,
    gs = 6,
    ss = 7,
};

struct PhysicalAddress {
    bool valid = false;  // the address came from a successful translation
    std::uint64_t offset = 0;

    PhysicalAddress() = default;
    explicit PhysicalAddress(std::uint64_t offset) : valid(true), offset(offset) {}

    static auto wire(auto& self) { return std::tie(self.valid, self.offset); }

    friend bool operator==(const PhysicalAddress&, const PhysicalAddress&) = default;
    // The order looks at the offset alone: two addresses that differ only in validity
    // are each <= the other, yet not equal.
    friend bool operator<=(const PhysicalAddress& a, const PhysicalAddress& b) { return a.offset <= b.offset; }
    friend bool operator>=(const PhysicalAddress& a, const PhysicalAddress& b) { return a.offset >= b.offset; }
    friend bool operator>(const PhysicalAddress& a, const PhysicalAddress& b) { return a.offset > b.offset; }

    // Offsets wrap modulo 2^64: the delta is applied as an unsigned number.
    PhysicalAddress& operator+=(std::int64_t delta) {
        offset += static_cast<std::uint64_t>(delta);
        return *this;
    }
    PhysicalAddress& operator-=(std::int64_t delta) {
        offset -= static_cast<std::uint64_t>(delta);
        return *this;
    }
    friend PhysicalAddress operator+(PhysicalAddress a, std::int64_t delta) { return a += delta; }
    friend PhysicalAddress operator-(PhysicalAddress a, std::int64_t delta) { return a -= delta; }
};

struct VirtualAddress {
    SegmentRegister segment_register = SegmentRegister::none;
    std::uint16_t segment_index = 0;  // meaningful only with SegmentRegister::selector
    std::uint64_t offset = 0;

    VirtualAddress() = default;
    explicit VirtualAddress(std::uint64_t offset) : offset(offset) {}
    VirtualAddress(SegmentRegister segment_register, std::uint64_t offset)
        : segment_register(segment_register), offset(offset) {}
    VirtualAddress(std::uint16_t segment_index, std::uint64_t offset)
        : segment_register(SegmentRegister::selector), segment_index(segment_index), offset(offset) {}

    // The reverse of the member order.
    static auto wire(auto& self) { return std::tie(self.offset, self.segment_index, self.segment_register); }

    // The segment index counts only for a selector address.
    friend bool operator==(const VirtualAddress& a, const VirtualAddress& b) { return (a <=> b) == 0; }
    // By register number, then the index of selector addresses, then the offset.
    friend std::strong_ordering operator<=>(const VirtualAddress& a, const VirtualAddress& b);

    // Only the offset changes, modulo 2^64.
    VirtualAddress& operator+=(std::int64_t delta) {
        offset += static_cast<std::uint64_t>(delta);
        return *this;
    }
    VirtualAddress& operator-=(std::int64_t delta) {
        offset -= static_cast<std::uint64_t>(delta);
        return *this;
    }
    friend VirtualAddress operator+(VirtualAddress a, std::int64_t delta) { return a += delta; }
    friend VirtualAddress operator-(VirtualAddress a, std::int64_t delta) { return a -= delta; }

    // "selector", "" for none, "cs" ... "ss"; a register byte outside the enumeration
    // (possible only off the wire) gives "unknown".
    std::string segment_register_as_string() const;
    // The register's name, or for a selector address its index in hexadecimal ("0x33",
    // and "0" for index 0).
    std::string segment_as_string() const;
};

template <class T>
struct Range {
    T begin{};
    T end{};

    static auto wire(auto& self) { return std::tie(self.begin, self.end); }

    // Only integer ranges compare: they key ordered maps.
    friend bool operator==(const Range& a, const Range& b)
        requires std::integral<T>
    {
        return a.begin == b.begin && a.end == b.end;
    }
    friend bool operator<(const Range& a, const Range& b)
        requires std::integral<T>
    {
        return std::tie(a.begin, a.end) < std::tie(b.begin, b.end);
    }
};

// Transitions from begin to end (the string queries take begin included, end excluded).
struct TransitionRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;

    TransitionRange() = default;
    TransitionRange(std::uint64_t begin, std::uint64_t end) : begin(begin), end(end) {}

    static auto wire(auto& self) { return std::tie(self.begin, self.end); }
};

struct logical_address_range {
    VirtualAddress start{SegmentRegister::selector, 0};
    VirtualAddress end{SegmentRegister::selector, 0};

    logical_address_range() = default;
    logical_address_range(const VirtualAddress& start, const VirtualAddress& end) : start(start), end(end) {}
    // Both ends in the given selector segment; the end offset wraps modulo 2^64.
    logical_address_range(std::uint16_t segment, std::uint64_t offset, std::uint64_t size)
        : start(segment, offset), end(segment, offset + size) {}

    static auto wire(auto& self) { return std::tie(self.start, self.end); }

    friend bool operator==(const logical_address_range&, const logical_address_range&) = default;
};

// Memory and port ranges used by a device; never serialized. tag is carried with the
// value and compared, nothing more.
struct memory_range {
    std::string description;
    PhysicalAddress physical_address;
    std::uint64_t length = 0;
    std::int32_t tag = 0;

    friend bool operator==(const memory_range&, const memory_range&) = default;
};

struct port_range {
    std::string description;
    std::uint16_t port = 0;
    std::uint16_t length = 0;
    std::int32_t tag = 0;

    friend bool operator==(const port_range&, const port_range&) = default;
};

}  // namespace tormo::extracted
