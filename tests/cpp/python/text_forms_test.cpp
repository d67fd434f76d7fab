// Text forms of the value types, checked on the native operators: those that no Python
// class shows, and the boundaries of the others.
#include <cstdint>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "arch/amd64.h"
#include "python/text_forms.h"

namespace {

using namespace tormo::extracted;

template <class T>
std::string text_of(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

TEST(TextForms, Register) {
    EXPECT_EQ(text_of(tormo::arch::desc::Amd64::rax), "Register(rax)");
    EXPECT_EQ(text_of(tormo::arch::desc::Amd64::_if), "Register(if)");
}

// A register byte outside the enumeration can come off the wire: it gets a fixed name
// instead of an entry read past the end of the name table.
TEST(TextForms, SegmentRegisterOutsideTheEnumeration) {
    for (unsigned value : {8u, 9u, 200u, 255u}) {
        VirtualAddress address(static_cast<SegmentRegister>(value), 16);
        EXPECT_EQ(text_of(address), "unknown:0x10") << value;
    }
}

// Hexadecimal forms switch the stream back to decimal without prefix, so that forms
// nest and what follows them reads as before.
TEST(TextForms, StreamIsLeftInDecimal) {
    std::ostringstream out;
    out << VirtualAddress(SegmentRegister::gs, 255) << " " << 255 << " " << PhysicalAddress(255) << " " << 255;
    EXPECT_EQ(out.str(), "gs:0xff 255 phy:0xff 255");
}

TEST(TextForms, Devices) {
    EXPECT_EQ(text_of(memory_range{"ram", PhysicalAddress(0x1000), 0xABC, 7}),
              "memory_range(description=ram, physical_address=phy:0x1000, length=0xabc)");
    EXPECT_EQ(text_of(memory_range{}), "memory_range(description=, physical_address=phy:0, length=0x0)");
    EXPECT_EQ(text_of(port_range{"uart", 0x3F8, 8, 1}), "port_range(description=uart, port=0x3f8, length=8)");
}

TEST(TextForms, MemoryAccess) {
    memory_access access;
    access.run_id = 1;
    access.timestamp = 2;
    access.instruction_index = 3;
    access.logical = VirtualAddress(SegmentRegister::ds, 0x10);
    access.physical = PhysicalAddress(0x20);
    access.size = (std::uint64_t{1} << 32) + 1;
    access.type = memory_access::access_type::free;
    access.content = 0xFF;
    EXPECT_EQ(text_of(access),
              "memory_access(run_id=1, timestamp=2, instruction_index=3, logical=ds:0x10, physical=phy:0x20, size=1, "
              "type=free, content=0xff)");
    access.type = static_cast<memory_access::access_type>(7);
    access.content = 0;
    EXPECT_EQ(text_of(access),
              "memory_access(run_id=1, timestamp=2, instruction_index=3, logical=ds:0x10, physical=phy:0x20, size=1, "
              "type=unknown (7), content=0)");
}

TEST(TextForms, AccessTypes) {
    const char* names[] = {"read", "write", "allocation", "free", "execution"};
    for (std::uint64_t value = 0; value < 5; ++value) {
        EXPECT_EQ(text_of(static_cast<memory_access::access_type>(value)), names[value]);
    }
    EXPECT_EQ(text_of(static_cast<memory_access::access_type>((std::uint64_t{1} << 32) + 5)), "unknown (5)");
}

TEST(TextForms, OperatingSystem) {
    EXPECT_EQ(text_of(Process{}), "Invalid Proces");
    EXPECT_EQ(text_of(Process{true, 0x1AB, 4, 5, "init"}), "Process(asid=0x1ab, ppid=4, pid=5, name='init')");
    EXPECT_EQ(text_of(Binary{"/bin/sh"}), "Binary(path=/bin/sh)");
    EXPECT_EQ(text_of(MappedMemoryArea{0x400000, 4096}), "MappedMemoryArea(begin=0x400000, size=4096)");
    EXPECT_EQ(text_of(PhysicalMemoryRegion{0, 16}), "PhysicalMemoryRegion(begin=0, size=16)");

    MappedBinary binary{"c:/a.dll", 0x10000, {}};
    EXPECT_EQ(text_of(binary), "BinaryContext(binary_id=c:/a.dll, base_address=0x10000, memory_areas={})");
    binary.memory_areas = {{0x10000, 16}, {0x20000, 32}};
    EXPECT_EQ(text_of(binary),
              "BinaryContext(binary_id=c:/a.dll, base_address=0x10000, memory_areas={MappedMemoryArea(begin=0x10000, "
              "size=16), MappedMemoryArea(begin=0x20000, size=32)})");

    Symbol symbol;
    EXPECT_EQ(text_of(symbol), "Invalid Symbol");
    symbol.valid = true;
    symbol.source_name = "main";
    symbol.rva = 0x1234;
    EXPECT_EQ(text_of(symbol), "Symbol(source_name=main, rva=0x1234)");

    SymbolContext context;
    EXPECT_EQ(text_of(context), "Invalid Symbol Context");
    context.valid = true;
    context.binary = MappedBinary{"a", 0, {}};
    context.symbol = symbol;
    context.rva = 8;
    EXPECT_EQ(text_of(context),
              "SymbolContext(binary=BinaryContext(binary_id=a, base_address=0, memory_areas={}), "
              "symbol=Symbol(source_name=main, rva=0x1234), rva=0x8)");
}

instruction make_instruction(std::string exception, std::string prefixes, std::string mnemonic) {
    instruction result;
    result.exception = std::move(exception);
    result.offset = 0x401000;
    result.prefixes = std::move(prefixes);
    result.mnemonic = std::move(mnemonic);
    result.operands = {"eax,", "ebx"};
    return result;
}

TEST(TextForms, Instructions) {
    struct Case {
        instruction value;
        const char* text;
    };
    const Case cases[] = {
        {make_instruction("", "", "mov"), "instruction(mnemonic=mov eax, ebx, memoryOffset=0x401000, )"},
        {make_instruction("", "lock", "add"), "instruction(mnemonic=lock add eax, ebx, memoryOffset=0x401000, )"},
        {make_instruction("#PF", "", "mov"),
         "instruction(mnemonic=#PF while executing mov eax, ebx, memoryOffset=0x401000, )"},
        {make_instruction("#PF", "rep", "movsb"),
         "instruction(mnemonic=#PF while executing rep movsb eax, ebx, memoryOffset=0x401000, )"},
        // No mnemonic: no operands, whatever the list holds.
        {make_instruction("#GP", "", ""), "instruction(mnemonic=#GP , memoryOffset=0x401000, )"},
        {make_instruction("", "", ""), "instruction(mnemonic=, memoryOffset=0x401000, )"},
        {instruction{}, "instruction(mnemonic=, memoryOffset=0, )"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(c.value), c.text);
}

TEST(TextForms, Sequences) {
    mini_sequence sequence{VirtualAddress(0x1000), 12, {}};
    EXPECT_EQ(text_of(sequence), "mini_sequence(address=lin:0x1000, size=12, annotations=[])");
    sequence.annotations = {"a", "b"};
    EXPECT_EQ(text_of(sequence), "mini_sequence(address=lin:0x1000, size=12, annotations=[a, b])");

    sequence_in_run in_run;
    in_run.run_id = 1;
    in_run.index = 2;
    in_run.sequence = sequence;
    in_run.trace_infos = {{5, "five"}, {-1, "minus"}};
    const std::string in_run_text =
        "sequence_in_run(run_id=1, index=2, sequence=mini_sequence(address=lin:0x1000, size=12, annotations=[a, b]), "
        "trace_info: [-1:minus,5:five,])";
    EXPECT_EQ(text_of(in_run), in_run_text);

    sequence_instructions with_instructions{in_run, {make_instruction("", "", "nop")}};
    EXPECT_EQ(text_of(with_instructions), "sequence_instructions(sequence=" + in_run_text + ")");
}

}  // namespace
