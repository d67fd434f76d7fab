#pragma once
// Sequences of a recorded run: the static block of code, one execution of it in a run,
// its decoded instructions, and the two together.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "extracted/address.h"
#include "extracted/ossi.h"

namespace tormo::extracted {

struct mini_sequence {
    VirtualAddress address;  // of the first instruction
    std::uint64_t size = 0;  // in bytes
    std::vector<std::string> annotations;

    static auto wire(auto& self) { return std::tie(self.address, self.size, self.annotations); }

    // A sequence is its address: size and annotations take no part.
    friend bool operator==(const mini_sequence& a, const mini_sequence& b) { return a.address == b.address; }
};

struct instruction {
    std::string exception;  // raised by the transition; empty when none
    std::uint64_t offset = 0;
    std::string prefixes;
    std::string mnemonic;
    std::vector<std::string> operands;
    std::vector<std::uint8_t> raw_instruction;
    std::uint8_t extra_flag = 0;  // carried, never read

    static auto wire(auto& self) {
        return std::tie(self.exception, self.offset, self.prefixes, self.mnemonic, self.operands, self.raw_instruction,
                        self.extra_flag);
    }

    // The raw bytes and extra_flag take no part.
    friend bool operator==(const instruction& a, const instruction& b) {
        return std::tie(a.offset, a.prefixes, a.mnemonic, a.operands, a.exception) ==
               std::tie(b.offset, b.prefixes, b.mnemonic, b.operands, b.exception);
    }
};

// One execution of a sequence in a run. Fields that Python does not show still travel
// and are copied, so a value read and sent back writes them back as received.
struct sequence_in_run {
    std::uint64_t run_id = 0;
    std::uint64_t index = 0;  // of the sequence inside the run
    mini_sequence sequence;
    std::map<std::int32_t, std::string> trace_infos;
    SymbolLocation symbol_location;
    bool has_bug = false;
    bool children_have_bugs = false;
    std::uint16_t extra_u16 = 0;
    std::uint32_t extra_u32 = 0;
    std::uint64_t extra_u64_first = 0;
    std::uint64_t extra_u64_second = 0;

    static auto wire(auto& self) {
        return std::tie(self.run_id, self.index, self.sequence, self.trace_infos, self.symbol_location, self.has_bug,
                        self.children_have_bugs, self.extra_u16, self.extra_u32, self.extra_u64_first,
                        self.extra_u64_second);
    }

    // The run, the index and the sequence's address; nothing else.
    friend bool operator==(const sequence_in_run& a, const sequence_in_run& b) {
        return a.run_id == b.run_id && a.index == b.index && a.sequence == b.sequence;
    }
};

struct sequence_instructions {
    sequence_in_run sequence;
    std::vector<instruction> instructions;  // in execution order

    static auto wire(auto& self) { return std::tie(self.sequence, self.instructions); }

    friend bool operator==(const sequence_instructions&, const sequence_instructions&) = default;
};

}  // namespace tormo::extracted
