// Text forms of the value types, checked on the native operators: those that no Python
// class shows, and the boundaries of the others.
#include <cstdint>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arch/amd64.h"
#include "python/text_forms.h"

namespace {

using namespace tormo::extracted;

// Pins the exact text that the stream operators write for the value types, so a change of a space,
// a base or a separator fails here. Values go through `text_of`, which writes them to a new
// stream, and the result is compared with a literal, either directly or as a row given to
// `expect_forms`. Two tests instead write several values to one stream, to see what formatting
// state is left behind. This constant, 2^64 - 1, is the upper bound for 64-bit fields:
// 18446744073709551615 in decimal, sixteen f digits in hexadecimal.
constexpr std::uint64_t all_ones = ~std::uint64_t{0};

template <class T>
std::string text_of(const T& value) {
    // A new stream per value starts in decimal with a space as fill, so no row depends on the
    // formatting left by another.
    std::ostringstream out;
    out << value;
    return out.str();
}

// A row of a table of text forms: the text that a value wrote, and the one expected.
struct Form {
    std::string text;
    const char* expected;
};

void expect_forms(const std::vector<Form>& forms) {
    // `EXPECT_EQ` does not stop the loop, so one run reports all the rows that differ.
    for (const Form& form : forms) EXPECT_EQ(form.text, form.expected);
}

TEST(TextForms, Register) {
    EXPECT_EQ(text_of(tormo::arch::desc::Amd64::rax), "Register(rax)");
    // The enumerator has an underscore because `if` is a keyword; the text drops it.
    EXPECT_EQ(text_of(tormo::arch::desc::Amd64::_if), "Register(if)");
}

// A register byte outside the enumeration can come off the wire: it gets a fixed name
// instead of an entry read past the end of the name table.
TEST(TextForms, SegmentRegisterOutsideTheEnumeration) {
    for (unsigned value : {8u, 9u, 200u, 255u}) {
        VirtualAddress address(static_cast<SegmentRegister>(value), 16);
        // The offset is still written in hexadecimal after the fixed name: 16 gives 0x10. The
        // streamed value tells which turn of the loop failed.
        EXPECT_EQ(text_of(address), "unknown:0x10") << value;
    }
}

// Hexadecimal forms switch the stream back to decimal without prefix, so that forms
// nest and what follows them reads as before.
TEST(TextForms, StreamIsLeftInDecimal) {
    std::ostringstream out;
    // Both plain 255s would read ff or 0xff if an address left its base or prefix set on the
    // stream.
    out << VirtualAddress(SegmentRegister::gs, 255) << " " << 255 << " " << PhysicalAddress(255) << " " << 255;
    EXPECT_EQ(out.str(), "gs:0xff 255 phy:0xff 255");
}

// The zero-padded forms also give the fill character back: a padded number written
// after them is padded with spaces as before.
TEST(TextForms, PaddedFormsLeaveTheFillAlone) {
    std::ostringstream out;
    // A width of 4 turns 255 into one space and three digits, which is the single space seen after
    // the first form; a leftover zero fill would give 0255. The four zero bytes need the count
    // constructor, since a literal would end at its first null.
    out << float_register{"\x01", "", true} << std::setw(4) << 255 << " "
        << vector_register{std::string(4, '\0'), "", true} << std::setw(3) << 7;
    EXPECT_EQ(out.str(), "float_register(value=0x01) 255 vector_register(value=[0=0x00000000])  7");
}

TEST(TextForms, AddressSpace) {
    expect_forms({
        {text_of(address_space{}), "address_space(start=0, end=0, base=0)"},
        {text_of(address_space{0x1000, 0x2000, 0x10}), "address_space(start=4096, end=8192, base=16)"},
        {text_of(address_space{all_ones, all_ones, all_ones}),
         "address_space(start=18446744073709551615, end=18446744073709551615, base=18446744073709551615)"},
    });
}

TEST(TextForms, Devices) {
    // The last member, 7 here and 1 for the port range, does not appear in the text. The length is
    // hexadecimal for memory but decimal for ports.
    EXPECT_EQ(text_of(memory_range{"ram", PhysicalAddress(0x1000), 0xABC, 7}),
              "memory_range(description=ram, physical_address=phy:0x1000, length=0xabc)");
    // An address of zero is written as a bare 0, as the standard stream prefix is left off for
    // zero, while the length keeps its 0x.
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
    // The text shows the low 32 bits of the size: 2^32 + 1 is written as 1.
    access.size = (std::uint64_t{1} << 32) + 1;
    access.type = memory_access::access_type::free;
    access.content = 0xFF;
    EXPECT_EQ(text_of(access),
              "memory_access(run_id=1, timestamp=2, instruction_index=3, logical=ds:0x10, physical=phy:0x20, size=1, "
              "type=free, content=0xff)");
    // 7 is past the five named types, so the number is written in parentheses. The content, now
    // zero, loses its 0x prefix.
    access.type = static_cast<memory_access::access_type>(7);
    access.content = 0;
    EXPECT_EQ(text_of(access),
              "memory_access(run_id=1, timestamp=2, instruction_index=3, logical=ds:0x10, physical=phy:0x20, size=1, "
              "type=unknown (7), content=0)");
}

TEST(TextForms, AccessTypes) {
    // The position in this array is the enumerator's value, from 0 for read to 4 for execution.
    const char* names[] = {"read", "write", "allocation", "free", "execution"};
    for (std::uint64_t value = 0; value < 5; ++value) {
        EXPECT_EQ(text_of(static_cast<memory_access::access_type>(value)), names[value]);
    }
    // An unknown type is also written from its low 32 bits, so 2^32 + 5 reads as 5 and does not
    // pass for a named type.
    EXPECT_EQ(text_of(static_cast<memory_access::access_type>((std::uint64_t{1} << 32) + 5)), "unknown (5)");
}

TEST(TextForms, OperatingSystem) {
    // A default-made process is not valid and gets a fixed text instead of its fields; symbols and
    // symbol contexts below behave the same way.
    EXPECT_EQ(text_of(Process{}), "Invalid Proces");
    // The asid is hexadecimal, while both process ids are decimal.
    EXPECT_EQ(text_of(Process{true, 0x1AB, 4, 5, "init"}), "Process(asid=0x1ab, ppid=4, pid=5, name='init')");
    EXPECT_EQ(text_of(Binary{"/bin/sh"}), "Binary(path=/bin/sh)");
    EXPECT_EQ(text_of(MappedMemoryArea{0x400000, 4096}), "MappedMemoryArea(begin=0x400000, size=4096)");
    EXPECT_EQ(text_of(PhysicalMemoryRegion{0, 16}), "PhysicalMemoryRegion(begin=0, size=16)");

    MappedBinary binary{"c:/a.dll", 0x10000, {}};
    EXPECT_EQ(text_of(binary), "BinaryContext(binary_id=c:/a.dll, base_address=0x10000, memory_areas={})");
    // Two areas show the separator, and that each size is decimal again after its hexadecimal
    // begin.
    binary.memory_areas = {{0x10000, 16}, {0x20000, 32}};
    EXPECT_EQ(text_of(binary),
              "BinaryContext(binary_id=c:/a.dll, base_address=0x10000, memory_areas={MappedMemoryArea(begin=0x10000, "
              "size=16), MappedMemoryArea(begin=0x20000, size=32)})");

    Symbol symbol;
    EXPECT_EQ(text_of(symbol), "Invalid Symbol");
    // The flag alone decides between the fixed text and the fields, so it has to be set before the
    // name and rva can show.
    symbol.valid = true;
    symbol.source_name = "main";
    symbol.rva = 0x1234;
    EXPECT_EQ(text_of(symbol), "Symbol(source_name=main, rva=0x1234)");

    SymbolContext context;
    EXPECT_EQ(text_of(context), "Invalid Symbol Context");
    context.valid = true;
    // The context writes its binary and symbol with their own forms, so the base address of zero
    // appears as a bare 0 and the empty area list as {}.
    context.binary = MappedBinary{"a", 0, {}};
    context.symbol = symbol;
    context.rva = 8;
    EXPECT_EQ(text_of(context),
              "SymbolContext(binary=BinaryContext(binary_id=a, base_address=0, memory_areas={}), "
              "symbol=Symbol(source_name=main, rva=0x1234), rva=0x8)");
}

// Takes the level as a raw byte so that rows can hold levels without a name, such as 4 and 255.
// The message is always "m", which leaves the level and the location as what varies.
log make_log(std::uint8_t level, std::string run, std::uint64_t sequence, std::int32_t index) {
    return {"m", static_cast<tormo::engine::log::level_type>(level), execution_point(std::move(run), sequence, index)};
}

// The level's comma is part of its text: no level, no comma. The location is written
// even when it names no sequence.
TEST(TextForms, Logs) {
    constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();
    // The index is written when it is zero or more, up to 2147483647, and left out with its colon
    // when negative: index 2 gives [r@5:2], -1 gives [r@5]. The default log has the largest
    // sequence number and index 0, so both are shown.
    expect_forms({
        {text_of(log{}), "log(message=, type=success,location=[@18446744073709551615:0])"},
        {text_of(make_log(1, "r", 5, 2)), "log(message=m, type=general,location=[r@5:2])"},
        {text_of(make_log(2, "r", 0, 0)), "log(message=m, type=error,location=[r@0:0])"},
        {text_of(make_log(3, "r", 5, int32_max)), "log(message=m, type=warning,location=[r@5:2147483647])"},
        {text_of(make_log(4, "r", 5, -1)), "log(message=m, type=location=[r@5])"},
        {text_of(make_log(255, "", all_ones, int32_min)), "log(message=m, type=location=[@18446744073709551615])"},
    });
}

TEST(TextForms, Symbolic) {
    // Built from a name and a size, a symbolic is of the all purpose type and has empty content
    // until it is assigned, as the rbx entry further down shows.
    symbolic rax("rax", 8);
    rax.content = "0x10 + rbx";
    // Built from a physical address, it takes the address as its name, in hexadecimal without
    // prefix: 0xABC becomes abc.
    symbolic buffer(PhysicalAddress(0xABC), 65535);
    buffer.content = "[abc]";
    expect_forms({
        {text_of(symbolic{}), "symbolic(name=, content=, type=Unknown, size=0)"},
        {text_of(rax), "symbolic(name=rax, content=0x10 + rbx, type=All purpose, size=8)"},
        {text_of(buffer), "symbolic(name=abc, content=[abc], type=Physical memory, size=65535)"},
        {text_of(symbolic("f", "", symbolic_type::register_conditional_flag, 1)),
         "symbolic(name=f, content=, type=Conditional flag, size=1)"},
        // A type that came off the wire outside the enumeration.
        {text_of(symbolic("x", "", static_cast<symbolic_type>(18), 1)),
         "symbolic(name=x, content=, type=Unknown, size=1)"},
        {text_of(symbolic("x", "", static_cast<symbolic_type>(0xFFFFFFFF), 1)),
         "symbolic(name=x, content=, type=Unknown, size=1)"},

        {text_of(symbolic_context{}), "symbolic_context(registers=[], memories=[])"},
        {text_of(symbolic_context{{rax, symbolic("rbx", 8)}, {buffer}}),
         "symbolic_context(registers=[symbolic(name=rax, content=0x10 + rbx, type=All purpose, size=8), "
         "symbolic(name=rbx, content=, type=All purpose, size=8)], memories=[symbolic(name=abc, content=[abc], "
         "type=Physical memory, size=65535)])"},
    });
}

// Rows with `defined` false keep the value 255, which shows that the flag hides a value that is
// there.
numeric_register make_numeric(std::uint64_t value, bool defined) {
    numeric_register reg;
    reg.value = value;
    reg.defined = defined;
    return reg;
}

// Raw contents are least significant byte first: the float form reads them backwards,
// the vector form in little-endian lanes of four bytes, highest lane first.
TEST(TextForms, Registers) {
    // As a float these bytes would read from 08 down to 01. As a vector, bytes 01 to 04 form lane
    // 0, 0x04030201, and bytes 05 to 08 form lane 1, 0x08070605.
    const std::string bytes_1_to_8 = "\x01\x02\x03\x04\x05\x06\x07\x08";
    std::string sixteen_lanes;
    // Each lane holds its own index in its lowest byte, so lane 15 must read f=0x0000000f. The
    // braces build a string of four characters, zeros included.
    for (char lane = 0; lane < 16; ++lane) sixteen_lanes += std::string{lane, 0, 0, 0};
    // Numeric values have no prefix and no padding, while float and vector bytes keep two digits
    // each. Three bytes do not fill a lane, so that vector is an empty list. The length passed for
    // the float starting with a zero byte keeps the string from ending there.
    expect_forms({
        {text_of(make_numeric(255, true)), "numeric_register(value=ff)"},
        {text_of(make_numeric(0, true)), "numeric_register(value=0)"},
        {text_of(make_numeric(all_ones, true)), "numeric_register(value=ffffffffffffffff)"},
        {text_of(make_numeric(255, false)), "numeric_register(undefined)"},

        {text_of(float_register{"\x01\x02", "", true}), "float_register(value=0x0201)"},
        {text_of(float_register{"", "", true}), "float_register(value=0x)"},
        {text_of(float_register{std::string("\x00\xff\x80", 3), "", true}), "float_register(value=0x80ff00)"},
        {text_of(float_register{std::string(10, '\xff'), "", true}), "float_register(value=0xffffffffffffffffffff)"},
        {text_of(float_register{"\x01\x02", "", false}), "float_register(undefined)"},

        {text_of(vector_register{bytes_1_to_8, "", true}), "vector_register(value=[1=0x08070605, 0=0x04030201])"},
        // Bytes beyond the last full lane are left out.
        {text_of(vector_register{bytes_1_to_8 + "\x09", "", true}),
         "vector_register(value=[1=0x08070605, 0=0x04030201])"},
        {text_of(vector_register{"\x01\x02\x03", "", true}), "vector_register(value=[])"},
        {text_of(vector_register{"", "", true}), "vector_register(value=[])"},
        {text_of(vector_register{std::string(4, '\xff'), "", true}), "vector_register(value=[0=0xffffffff])"},
        // Lane indexes are hexadecimal too.
        {text_of(vector_register{sixteen_lanes, "", true}),
         "vector_register(value=[f=0x0000000f, e=0x0000000e, d=0x0000000d, c=0x0000000c, b=0x0000000b, "
         "a=0x0000000a, 9=0x00000009, 8=0x00000008, 7=0x00000007, 6=0x00000006, 5=0x00000005, 4=0x00000004, "
         "3=0x00000003, 2=0x00000002, 1=0x00000001, 0=0x00000000])"},
        {text_of(vector_register{bytes_1_to_8, "", false}), "vector_register(undefined)"},
    });
}

// The byte count is that of the bytes held, which a server may send fewer of than the
// size says.
TEST(TextForms, MemoryPageChunks) {
    memory_page_chunk chunk;
    // A segment given as a number is written as that number, 0x33, while an address made from an
    // offset alone reads lin.
    chunk.logical_address = VirtualAddress(0x33, 0x1000);
    chunk.physical_address = PhysicalAddress(0x2000);
    chunk.bytes = {1, 2, 3};
    // Differs on purpose from the three bytes held, so the two numbers in the text cannot be
    // confused.
    chunk.size = 4096;
    chunk.paged = true;
    memory_page_chunk top;
    top.logical_address = VirtualAddress(all_ones);
    top.physical_address = PhysicalAddress(all_ones);
    top.size = all_ones;
    expect_forms({
        {text_of(memory_page_chunk{}),
         "memory_page(logical=lin:0, physical=phy:0, bytes=<string of 0 bytes>paged=0, size=0)"},
        {text_of(chunk),
         "memory_page(logical=0x33:0x1000, physical=phy:0x2000, bytes=<string of 3 bytes>paged=1, "
         "size=4096)"},
        {text_of(top),
         "memory_page(logical=lin:0xffffffffffffffff, physical=phy:0xffffffffffffffff, "
         "bytes=<string of 0 bytes>paged=0, size=18446744073709551615)"},
    });
}

TEST(TextForms, Search) {
    // `need_all` is true unless given, also when the request is made from a single criterion. The
    // pc is decimal here, so 0x401000 reads 4198400. A result shows how many nodes it has, but not
    // its execution range.
    expect_forms({
        {text_of(search_request{}), "search_request(<0 filters>, need_all=1)"},
        {text_of(search_request({criterion{}, criterion{}}, false)), "search_request(<2 filters>, need_all=0)"},
        {text_of(search_request(criterion{})), "search_request(<1 filters>, need_all=1)"},

        {text_of(search_item{}), "search_item(transition_id=18446744073709551615, pc=0, asid=0)"},
        {text_of(search_item{0, 0x401000, all_ones}),
         "search_item(transition_id=0, pc=4198400, asid=18446744073709551615)"},

        {text_of(search_result{}), "search_result(nodes=<0 elements>)"},
        {text_of(search_result{{search_item{}, search_item{}, search_item{}}, execution_range(5, 3)}),
         "search_result(nodes=<3 elements>)"},
    });
}

instruction make_instruction(std::string exception, std::string prefixes, std::string mnemonic) {
    instruction result;
    result.exception = std::move(exception);
    result.offset = 0x401000;
    result.prefixes = std::move(prefixes);
    result.mnemonic = std::move(mnemonic);
    // The first operand carries its own comma, so the form has only to put a space between
    // operands to give "eax, ebx".
    result.operands = {"eax,", "ebx"};
    return result;
}

TEST(TextForms, Instructions) {
    struct Case {
        instruction value;
        const char* text;
    };
    // The exception is followed by "while executing" only when there is a mnemonic; without one,
    // it keeps just its trailing space. Prefixes come between that phrase and the mnemonic, as in
    // "#PF while executing rep movsb".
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
    // Given with 5 first but written with -1 first: the entries come out in key order, not in the
    // order listed. Each one ends with a comma, the last included.
    in_run.trace_infos = {{5, "five"}, {-1, "minus"}};
    const std::string in_run_text =
        "sequence_in_run(run_id=1, index=2, sequence=mini_sequence(address=lin:0x1000, size=12, annotations=[a, b]), "
        "trace_info: [-1:minus,5:five,])";
    EXPECT_EQ(text_of(in_run), in_run_text);

    sequence_instructions with_instructions{in_run, {make_instruction("", "", "nop")}};
    // The nop does not appear: the form writes the sequence and leaves its instructions out.
    EXPECT_EQ(text_of(with_instructions), "sequence_instructions(sequence=" + in_run_text + ")");
}

}  // namespace
