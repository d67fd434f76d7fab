/*
 * Writes the text forms of registers, addresses, memory records, log entries, symbols and
 * instructions to a std::ostream. Most forms are a type name with labelled fields in parentheses,
 * and a nested value is written by its own operator, so a change to an address form shows in each
 * record that holds one. Small wrapper structs select hexadecimal for a single number and then set
 * the stream back to decimal, which the plain numbers after them rely on. Lists go through
 * write_joined, and register contents through write_register_value, which hides a value marked
 * undefined.
 */
#include "python/text_forms.h"

#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <string>

namespace tormo::arch {

// Defined in the namespace of Register so that argument-dependent lookup finds it from code in
// other namespaces.
std::ostream& operator<<(std::ostream& out, const Register& reg) { return out << "Register(" << reg.name() << ")"; }

}  // namespace tormo::arch

namespace tormo::extracted {

namespace {

// H(x): "0x" and lower-case hexadecimal; 0 is written "0", as the standard base prefix
// is left out for zero.
struct hex_with_prefix {
    std::uint64_t value;
};
std::ostream& operator<<(std::ostream& out, hex_with_prefix h) {
    // 4096 is written 0x1000. The flags are reset to fixed values, not restored, so a caller that
    // had chosen std::hex finds its stream in decimal afterwards.
    return out << std::showbase << std::hex << h.value << std::noshowbase << std::dec;
}

// X(x): lower-case hexadecimal without prefix.
struct hex_digits {
    std::uint64_t value;
};
// 255 is written ff. Callers that want a prefix write "0x" themselves, and so zero shows as 0x0
// there, where hex_with_prefix gives 0.
std::ostream& operator<<(std::ostream& out, hex_digits h) { return out << std::hex << h.value << std::dec; }

// value as exactly `digits` lower-case hexadecimal digits, zero-padded; for bytes and
// lanes of raw register contents.
struct hex_padded {
    std::uint64_t value;
    // A minimum width: std::setw pads but does not cut, so value must fit in this many digits for
    // the width to be exact.
    int digits;
};
std::ostream& operator<<(std::ostream& out, hex_padded h) {
    // The fill character stays on the stream until changed, so the old one is put back below;
    // std::setw needs no such care, as it applies to the next number only. With digits 2, the
    // value 10 gives 0a.
    const char fill = out.fill('0');
    out << std::hex << std::setw(h.digits) << h.value << std::dec;
    out.fill(fill);
    return out;
}

// The level's name with its comma; a level outside the enumeration (possible off the
// wire) writes nothing, comma included.
const char* level_text(engine::log::level_type level) {
    using engine::log::level_type;
    // With no default case, compilers can warn when an enumerator added to level_type is not
    // handled here.
    switch (level) {
        case level_type::success: return "success,";
        case level_type::general: return "general,";
        case level_type::error: return "error,";
        case level_type::warning: return "warning,";
    }
    return "";
}

// The elements, each by its own text form, separated by ", ".
template <class Container>
void write_joined(std::ostream& out, const Container& elements) {
    // Empty before the first element and ", " from then on, so there is no trailing separator and
    // an empty container writes nothing.
    const char* separator = "";
    for (const auto& element : elements) {
        out << separator << element;
        separator = ", ";
    }
}

// "<type_name>(", the value that write_value writes when the server marked it defined or
// else "undefined", then ")": a register value the server could not compute is shown
// as such, whatever its bytes hold.
template <class WriteValue>
std::ostream& write_register_value(std::ostream& out, const char* type_name, bool defined, WriteValue write_value) {
    out << type_name << "(";
    // The callback runs only for a defined value, so the contents of an undefined one are not even
    // read. It writes to the same stream between the parentheses.
    if (defined) {
        write_value();
    } else {
        out << "undefined";
    }
    return out << ")";
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const VirtualAddress& address) {
    // No segment register means a linear address: offset 0x1000 gives lin:0x1000. Otherwise the
    // segment's own name stands before the colon.
    if (address.segment_register == SegmentRegister::none) {
        out << "lin:";
    } else {
        out << address.segment_as_string() << ":";
    }
    return out << hex_with_prefix{address.offset};
}

std::ostream& operator<<(std::ostream& out, const PhysicalAddress& address) {
    // The phy: prefix keeps a physical address apart from a linear one with the same offset when
    // both stand in one record, as in memory_access.
    return out << "phy:" << hex_with_prefix{address.offset};
}

std::ostream& operator<<(std::ostream& out, const logical_address_range& range) {
    return out << "logical_address_range(start=" << range.start << ", end=" << range.end << ")";
}

std::ostream& operator<<(std::ostream& out, const address_space& space) {
    return out << "address_space(start=" << space.start << ", end=" << space.end << ", base=" << space.base << ")";
}

std::ostream& operator<<(std::ostream& out, const memory_range& range) {
    // The length has a literal prefix, so a length of zero is written 0x0, while a zero offset in
    // an address is written 0.
    return out << "memory_range(description=" << range.description << ", physical_address=" << range.physical_address
               << ", length=0x" << hex_digits{range.length} << ")";
}

std::ostream& operator<<(std::ostream& out, const port_range& range) {
    // The port is hexadecimal and the length is not: port 96 with length 4 gives port=0x60,
    // length=4.
    return out << "port_range(description=" << range.description << ", port=0x" << hex_digits{range.port}
               << ", length=" << range.length << ")";
}

std::ostream& operator<<(std::ostream& out, memory_access::access_type type) {
    using access_type = memory_access::access_type;
    // Each named type returns from its case, so only a number outside the enumeration reaches the
    // line after the switch.
    switch (type) {
        case access_type::read: return out << "read";
        case access_type::write: return out << "write";
        case access_type::allocation: return out << "allocation";
        case access_type::free: return out << "free";
        case access_type::execution: return out << "execution";
    }
    // The cast is what ends the call: streaming type itself would select this same operator again
    // and recurse without end.
    return out << "unknown (" << static_cast<std::uint32_t>(type) << ")";
}

std::ostream& operator<<(std::ostream& out, const memory_access& access) {
    // The cast makes size print as a number even if its type is a character-sized integer, which a
    // stream would write as a character.
    return out << "memory_access(run_id=" << access.run_id << ", timestamp=" << access.timestamp
               << ", instruction_index=" << access.instruction_index << ", logical=" << access.logical
               << ", physical=" << access.physical << ", size=" << static_cast<std::uint32_t>(access.size)
               << ", type=" << access.type << ", content=" << hex_with_prefix{access.content} << ")";
}

// The location is written whole even when it names no sequence, unlike the text form
// of execution_point.
std::ostream& operator<<(std::ostream& out, const log& entry) {
    // level_text brings its own comma and no space follows it, so an error entry reads
    // type=error,location=[ and a level without a name reads type=location=[.
    out << "log(message=" << entry.message << ", type=" << level_text(entry.type) << "location=["
        << entry.location.run_name << "@" << entry.location.sequence_identifier;
    // A negative index stands for no instruction and is left out; zero is a real index and is
    // written as :0.
    if (entry.location.instruction_index >= 0) out << ":" << entry.location.instruction_index;
    return out << "])";
}

// The mode and the architecture by number, so that one the enumerations do not name
// still shows.
std::ostream& operator<<(std::ostream& out, const server_summary& summary) {
    return out << "server_summary(project=" << summary.project << ", trace path=" << summary.trace_path
               << ", version=" << summary.version << ", server mode=" << static_cast<std::uint32_t>(summary.server_mode)
               << ", server arch=" << static_cast<std::uint32_t>(summary.server_arch) << ")";
}

std::ostream& operator<<(std::ostream& out, const symbolic& value) {
    return out << "symbolic(name=" << value.name << ", content=" << value.content
               << ", type=" << symbolic_type_name(value.type) << ", size=" << value.size << ")";
}

std::ostream& operator<<(std::ostream& out, const symbolic_context& context) {
    // Both lists are written even when empty, giving symbolic_context(registers=[], memories=[]).
    out << "symbolic_context(registers=[";
    write_joined(out, context.registers);
    out << "], memories=[";
    write_joined(out, context.memories);
    return out << "])";
}

std::ostream& operator<<(std::ostream& out, const numeric_register& reg) {
    // The digits carry no prefix: 255 gives numeric_register(value=ff), and the same register not
    // marked defined gives numeric_register(undefined).
    return write_register_value(out, "numeric_register", reg.defined,
                                [&] { out << "value=" << hex_digits{reg.value}; });
}

// The raw contents are stored least significant byte first; the number reads most
// significant first.
std::ostream& operator<<(std::ostream& out, const float_register& reg) {
    return write_register_value(out, "float_register", reg.defined, [&] {
        out << "value=0x";
        // Walks from the last stored byte to the first, so the bytes 00 00 80 3f are written as
        // 0x3f800000. The loop takes whatever length the contents have.
        for (auto byte = reg.value.rbegin(); byte != reg.value.rend(); ++byte) {
            // Without the cast to unsigned char, a byte such as 0x80 held in a signed char would
            // be sign-extended to 64 bits and written as ffffffffffffff80.
            out << hex_padded{static_cast<unsigned char>(*byte), 2};
        }
    });
}

// The contents as 32-bit little-endian lanes, the highest lane first; trailing bytes
// that do not fill a lane are left out.
std::ostream& operator<<(std::ostream& out, const vector_register& reg) {
    return write_register_value(out, "vector_register", reg.defined, [&] {
        out << "value=[";
        const char* separator = "";
        // Testing before decrementing lets the unsigned index count down through 0 without
        // wrapping. 16 bytes give lanes 3, 2, 1, 0; 18 bytes give the same four; fewer than 4
        // bytes give an empty list.
        for (std::size_t lane = reg.value.size() / 4; lane-- > 0;) {
            std::uint32_t bits = 0;
            for (std::size_t byte = 4; byte-- > 0;) {
                // Starts at the lane's highest byte and shifts each further one in below it, so
                // the stored bytes 01 02 03 04 become 0x04030201. The cast keeps a negative char
                // from setting the bits above its own eight.
                bits = (bits << 8) | static_cast<unsigned char>(reg.value[lane * 4 + byte]);
            }
            // The lane number is hexadecimal as well, so lane 10 is written a; its contents always
            // take eight digits.
            out << separator << hex_digits{lane} << "=0x" << hex_padded{bits, 8};
            separator = ", ";
        }
        out << "]";
    });
}

// Counts the bytes held, not the size announced; no separator before "paged=".
std::ostream& operator<<(std::ostream& out, const memory_page_chunk& chunk) {
    // The contents are given only as a count, which keeps the text short and free of raw bytes.
    // The flag is turned into 1 or 0 explicitly, so std::boolalpha on the stream does not change
    // it.
    return out << "memory_page(logical=" << chunk.logical_address << ", physical=" << chunk.physical_address
               << ", bytes=<string of " << chunk.bytes.size() << " bytes>paged=" << (chunk.paged ? 1 : 0)
               << ", size=" << chunk.size << ")";
}

std::ostream& operator<<(std::ostream& out, const search_request& request) {
    // Gives the number of criteria and not the criteria themselves, so two different requests can
    // have the same text.
    return out << "search_request(<" << request.criteria.size() << " filters>, need_all=" << (request.need_all ? 1 : 0)
               << ")";
}

std::ostream& operator<<(std::ostream& out, const search_item& item) {
    return out << "search_item(transition_id=" << item.transition_id << ", pc=" << item.pc << ", asid=" << item.asid
               << ")";
}

std::ostream& operator<<(std::ostream& out, const search_result& result) {
    return out << "search_result(nodes=<" << result.content.size() << " elements>)";
}

std::ostream& operator<<(std::ostream& out, const PhysicalMemoryRegion& region) {
    // begin is hexadecimal and size decimal, which depends on hex_with_prefix having set the
    // stream back: 4096 in both gives begin=0x1000, size=4096.
    return out << "PhysicalMemoryRegion(begin=" << hex_with_prefix{region.begin} << ", size=" << region.size << ")";
}

std::ostream& operator<<(std::ostream& out, const Process& process) {
    // An invalid process gives a fixed text and none of its fields, so its ids are not shown as if
    // they meant something.
    if (!process.valid) return out << "Invalid Proces";
    return out << "Process(asid=" << hex_with_prefix{process.asid} << ", ppid=" << process.ppid
               << ", pid=" << process.pid << ", name='" << process.name << "')";
}

std::ostream& operator<<(std::ostream& out, const Binary& binary) {
    return out << "Binary(path=" << binary.path << ")";
}

std::ostream& operator<<(std::ostream& out, const MappedMemoryArea& area) {
    return out << "MappedMemoryArea(begin=" << hex_with_prefix{area.begin} << ", size=" << area.size << ")";
}

std::ostream& operator<<(std::ostream& out, const MappedBinary& binary) {
    // The text calls the type BinaryContext, not MappedBinary, so code that searches the output
    // has to look for that name.
    out << "BinaryContext(binary_id=" << binary.binary_id << ", base_address=" << hex_with_prefix{binary.base_address}
        << ", memory_areas={";
    write_joined(out, binary.memory_areas);
    return out << "})";
}

std::ostream& operator<<(std::ostream& out, const Symbol& symbol) {
    if (!symbol.valid) return out << "Invalid Symbol";
    return out << "Symbol(source_name=" << symbol.source_name << ", rva=" << hex_with_prefix{symbol.rva} << ")";
}

std::ostream& operator<<(std::ostream& out, const SymbolContext& context) {
    // This flag covers the context only; the nested symbol checks its own, so a valid context may
    // still contain symbol=Invalid Symbol.
    if (!context.valid) return out << "Invalid Symbol Context";
    return out << "SymbolContext(binary=" << context.binary << ", symbol=" << context.symbol
               << ", rva=" << hex_with_prefix{context.rva} << ")";
}

std::ostream& operator<<(std::ostream& out, const mini_sequence& sequence) {
    out << "mini_sequence(address=" << sequence.address << ", size=" << sequence.size << ", annotations=[";
    write_joined(out, sequence.annotations);
    return out << "])";
}

// "mnemonic=" carries the whole instruction text: the exception, the prefixes, then the
// mnemonic with its operands; operands are written only after a mnemonic.
std::ostream& operator<<(std::ostream& out, const instruction& instruction) {
    // With exception #PF, mnemonic mov and operands rax and rbx, the text starts
    // instruction(mnemonic=#PF while executing mov rax rbx. Prefixes, if there are some, come
    // between "executing" and the mnemonic. Without a mnemonic, "while executing" is dropped and
    // the exception stands alone.
    out << "instruction(mnemonic=";
    if (!instruction.exception.empty()) {
        out << instruction.exception << " ";
        if (!instruction.mnemonic.empty()) out << "while executing ";
    }
    if (!instruction.prefixes.empty()) out << instruction.prefixes << " ";
    if (!instruction.mnemonic.empty()) {
        out << instruction.mnemonic;
        // Operands are separated by spaces alone, so an operand that itself contains a space
        // cannot be told apart from two.
        for (const std::string& operand : instruction.operands) out << " " << operand;
    }
    return out << ", memoryOffset=" << hex_with_prefix{instruction.offset} << ", )";
}

std::ostream& operator<<(std::ostream& out, const sequence_in_run& sequence) {
    out << "sequence_in_run(run_id=" << sequence.run_id << ", index=" << sequence.index
        << ", sequence=" << sequence.sequence << ", trace_info: [";
    // Unlike write_joined, this puts a comma after every pair, the last included: two entries read
    // a:1,b:2, before the closing bracket.
    for (const auto& [key, value] : sequence.trace_infos) out << key << ":" << value << ",";
    return out << "])";
}

std::ostream& operator<<(std::ostream& out, const sequence_instructions& sequence) {
    return out << "sequence_instructions(sequence=" << sequence.sequence << ")";
}

}  // namespace tormo::extracted
