#pragma once
// What the server knows of the guest operating system: binaries and their symbols,
// where binaries are mapped, processes and threads, physical memory regions, and a CPU
// context (address space and root register bytes).

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "arch/register.h"
#include "util/codec.h"

namespace tormo::extracted {

struct Binary {
    std::string path;

    static auto wire(auto& self) { return std::tie(self.path); }
};

// A binary and two numbers that place something in it; the numbers are only carried.
struct BinaryLocation {
    Binary binary;
    std::uint64_t value_1 = 0;
    std::uint64_t value_2 = 0;

    static auto wire(auto& self) { return std::tie(self.binary, self.value_1, self.value_2); }
};

struct Symbol {
    bool valid = false;
    std::string source_name;
    std::uint64_t rva = 0;  // relative virtual address in its binary
    std::string name;
    std::string prototype;
    std::uint32_t aux_value = 0;  // carried as received

    static auto wire(auto& self) {
        return std::tie(self.valid, self.source_name, self.rva, self.name, self.prototype, self.aux_value);
    }

    // name, prototype and aux_value take no part.
    friend bool operator==(const Symbol& a, const Symbol& b) {
        return a.valid == b.valid && a.source_name == b.source_name && a.rva == b.rva;
    }
};

struct SymbolLocation {
    BinaryLocation binary_location;
    Symbol symbol;

    static auto wire(auto& self) { return std::tie(self.binary_location, self.symbol); }
};

struct MappedMemoryArea {
    std::uint64_t begin = 0;
    std::uint64_t size = 0;

    static auto wire(auto& self) { return std::tie(self.begin, self.size); }

    friend bool operator==(const MappedMemoryArea&, const MappedMemoryArea&) = default;
};

struct MappedBinary {
    std::string binary_id;  // the binary's exact path in the guest
    std::uint64_t base_address = 0;
    std::vector<MappedMemoryArea> memory_areas;

    // The base address travels first.
    static auto wire(auto& self) { return std::tie(self.base_address, self.binary_id, self.memory_areas); }

    friend bool operator==(const MappedBinary&, const MappedBinary&) = default;
};

struct SymbolContext {
    bool valid = false;
    MappedBinary binary;  // the server leaves its memory areas empty
    Symbol symbol;
    std::uint64_t rva = 0;

    static auto wire(auto& self) { return std::tie(self.valid, self.binary, self.symbol, self.rva); }
};

struct Process {
    bool valid = false;
    std::uint64_t asid = 0;  // address-space identifier
    std::uint64_t ppid = 0;
    std::uint64_t pid = 0;
    std::string name;

    static auto wire(auto& self) { return std::tie(self.valid, self.asid, self.ppid, self.pid, self.name); }

    friend bool operator==(const Process& a, const Process& b) {
        return a.valid == b.valid && a.pid == b.pid && a.asid == b.asid && a.ppid == b.ppid && a.name == b.name;
    }
};

// Filled from typed answers only; it never travels in the byte format.
struct Thread {
    bool valid = false;  // false when the thread was not resolved
    std::uint64_t tid = 0;
    std::uint64_t pid = 0;
};

struct PhysicalMemoryRegion {
    std::uint64_t begin = 0;
    std::uint64_t size = 0;

    static auto wire(auto& self) { return std::tie(self.begin, self.size); }

    friend bool operator==(const PhysicalMemoryRegion&, const PhysicalMemoryRegion&) = default;
};

struct Context {
    std::uint64_t asid = 0;
    // Every root register with the bytes of its value.
    std::map<arch::Register, std::vector<std::uint8_t>> registers;

    // Travels as asid, an entry count, then per entry the register id, a byte count and
    // the bytes. Unlike the generic map reader, entries are added to the map as it is
    // and a register met twice keeps the bytes of its last occurrence. Ids go through
    // the register table, which rejects unknown ones with std::out_of_range once the
    // entry's bytes are consumed.
    template <class Reader>
    void deserialize(Reader& in) {
        util::deserialize(in, asid);
        std::uint64_t count = 0;
        util::deserialize(in, count);
        for (std::uint64_t entry = 0; entry < count; ++entry) {
            std::uint64_t id = 0;
            std::uint64_t size = 0;
            util::deserialize(in, id);
            util::deserialize(in, size);
            // One byte per read, so the vector grows only as bytes arrive.
            std::vector<std::uint8_t> bytes;
            for (std::uint64_t i = 0; i < size; ++i) {
                std::uint8_t byte = 0;
                util::deserialize(in, byte);
                bytes.push_back(byte);
            }
            util::check_read(in);
            registers.insert_or_assign(arch::Description::register_from_id(id), std::move(bytes));
        }
    }
};

}  // namespace tormo::extracted
