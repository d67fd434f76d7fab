// The address, position, operating-system, memory-history, string and sequence values
// against bytes packed by hand from their wire orders, with distinct non-zero values so
// that two fields swapped would show.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "extracted/address.h"
#include "extracted/execution.h"
#include "extracted/memory_history.h"
#include "extracted/ossi.h"
#include "extracted/sequence.h"
#include "extracted/string.h"
#include "tests/cpp/extracted/golden.h"
#include "tests/cpp/extracted/same_fields.h"
#include "tests/cpp/util/codec_helpers.h"
#include "tests/cpp/util/wire_bytes.h"

namespace tormo::test {
namespace {

using namespace tormo::extracted;

// Embedded values, packed by hand in their wire orders.
Bytes symbol(std::uint8_t valid, const std::string& source_name, std::uint64_t rva, const std::string& name,
             const std::string& prototype, std::uint32_t aux_value) {
    // str() packs a 64-bit length and then the characters, so a symbol whose three strings are
    // empty takes 1 + 8 + 8 + 8 + 8 + 4 = 37 bytes. The location, context and sequence bytes below
    // are built on this order, so a mistake here shows in all of those cases.
    return Bytes().u8(valid).str(source_name).u64(rva).str(name).str(prototype).u32(aux_value);
}
Bytes symbol_location(const std::string& path, std::uint64_t value_1, std::uint64_t value_2, const Bytes& symbol) {
    // The whole symbol follows the two values with no length or marker before it. With everything
    // empty that makes 8 + 8 + 8 + 37 = 61 bytes, the size the default SymbolLocation case
    // expects.
    return Bytes().str(path).u64(value_1).u64(value_2).then(symbol);
}
// The numbers count up from first, while the access type, 4 for execution, and the segment fields
// stay fixed. For first = 0x100 the logical offset is 0x103, the physical offset 0x104 and the
// size 0x105. One access takes 24 + 11 + 9 + 32 = 76 bytes.
Bytes memory_access_bytes(std::uint64_t first) {
    // Nine fields from first upwards; the addresses are a gs address and a valid one.
    return Bytes()
        .u64(first)
        .u64(first + 1)
        .u64(first + 2)
        .then(virtual_address(first + 3, 0x0A0B, 6))
        .then(physical_address(1, first + 4))
        .u64(first + 5)
        .u64(4)
        .u64(first + 6)
        .u64(first + 7);
}

// Values matching those bytes.
Symbol sample_symbol() {
    // The strings have lengths 3, 2 and 8, so a length written for the wrong string shows up as
    // well as swapped characters.
    return {
        .valid = true, .source_name = "src", .rva = 0x1F2E, .name = "fn", .prototype = "int fn()", .aux_value = 0x55};
}
Bytes sample_symbol_bytes() { return symbol(1, "src", 0x1F2E, "fn", "int fn()", 0x55); }
SymbolLocation sample_symbol_location() {
    return {.binary_location = {.binary = {"/bin/ls"}, .value_1 = 0x3A, .value_2 = 0x3B}, .symbol = sample_symbol()};
}
Bytes sample_symbol_location_bytes() { return symbol_location("/bin/ls", 0x3A, 0x3B, sample_symbol_bytes()); }
// The offsets from first must stay in step with memory_access_bytes: changing one side alone
// breaks both the single access and the page of accesses.
memory_access sample_access(std::uint64_t first) {
    memory_access access;
    access.run_id = first;
    access.timestamp = first + 1;
    access.instruction_index = first + 2;
    access.logical = VirtualAddress(SegmentRegister::gs, first + 3);
    // The constructor that takes a segment register leaves the index at 0, as the cs and ss cases
    // show. Setting it afterwards puts a non-zero value in both segment fields at once, so the
    // bytes end in 0B 0A 06.
    access.logical.segment_index = 0x0A0B;
    access.physical = PhysicalAddress(first + 4);
    access.size = first + 5;
    // The type goes out as a full 64-bit number, here 4, and not as a single byte like the segment
    // register.
    access.type = memory_access::access_type::execution;
    access.content = first + 6;
    access.tsc = first + 7;
    return access;
}
mini_sequence sample_mini_sequence() {
    // The braced std::uint16_t picks the constructor that takes a selector: 0x21 becomes the
    // segment index and the segment register stays 0. A lone offset, as in VirtualAddress(0x10),
    // gives index 0 and register 1 instead.
    return {.address = VirtualAddress(std::uint16_t{0x21}, 0x4000), .size = 0x31, .annotations = {"note", "b"}};
}
Bytes sample_mini_sequence_bytes() {
    return Bytes().then(virtual_address(0x4000, 0x21, 0)).u64(0x31).u64(2).str("note").str("b");
}
sequence_in_run sample_sequence_in_run() {
    // The trace infos are listed with 5 before -1 on purpose, because the expected bytes hold them
    // in order of key. The two bug flags differ so that swapping them changes the bytes.
    return {.run_id = 0x71,
            .index = 0x72,
            .sequence = sample_mini_sequence(),
            .trace_infos = {{5, "five"}, {-1, "minus"}},
            .symbol_location = sample_symbol_location(),
            .has_bug = true,
            .children_have_bugs = false,
            .extra_u16 = 0x7374,
            .extra_u32 = 0x75767778,
            .extra_u64_first = 0x79,
            .extra_u64_second = 0x7A};
}
Bytes sample_sequence_in_run_bytes() {
    // Trace info keys are ordered as signed numbers, so -1 precedes 5; compared as unsigned,
    // 0xFFFFFFFF would come last. With every list and string empty, the fields take 16 + 27 + 8 +
    // 61 + 2 + 2 + 4 + 16 = 136 bytes: two numbers, the mini sequence, the trace count, the
    // location, the two flags and the four extras.
    return Bytes()
        .u64(0x71)
        .u64(0x72)
        .then(sample_mini_sequence_bytes())
        .u64(2)
        .i32(-1)
        .str("minus")
        .i32(5)
        .str("five")
        .then(sample_symbol_location_bytes())
        .u8(1)
        .u8(0)
        .u16(0x7374)
        .u32(0x75767778)
        .u64(0x79)
        .u64(0x7A);
}
instruction sample_instruction() {
    // The extra flag is 0x82 and not 1 so that a field narrowed to true or false on the way out
    // would be noticed.
    return {.exception = "#PF",
            .offset = 0x81,
            .prefixes = "rep",
            .mnemonic = "movs",
            .operands = {"rdi", "rsi"},
            .raw_instruction = {0xF3, 0xA4},
            .extra_flag = 0x82};
}
Bytes sample_instruction_bytes() {
    // Operands and raw bytes each start with their own 64-bit count. An operand then carries a
    // length of its own, while a raw byte is just one byte: F3 A4 becomes the count 2 followed by
    // f3 a4.
    return Bytes().str("#PF").u64(0x81).str("rep").str("movs").u64(2).str("rdi").str("rsi").u64(2).hex("f3 a4").u8(
        0x82);
}

std::vector<GoldenCase> address_cases() {
    // One end is given by a segment register and the other by a selector, so the two halves differ
    // in all three address fields: 0x11, 0, 5 against 0x44, 0x2233, 0.
    logical_address_range range_of_addresses(VirtualAddress(SegmentRegister::fs, 0x11),
                                             VirtualAddress(std::uint16_t{0x2233}, 0x44));
    // Numbers are little-endian. A physical address is its flag and then its offset, so 256 =
    // 0x100 gives 01, then 00 01 and six zero bytes. A virtual address is offset, 16-bit index and
    // register byte, 11 bytes in all. An execution_point without a name uses "Execution run",
    // which is 13 characters. In an execution_range the 32-bit 0x63, last in the constructor,
    // travels between the two 64-bit numbers.
    return {
        golden("PhysicalAddress from offset 256", PhysicalAddress(256), hex("01 00 01 00 00 00 00 00 00")),
        golden("VirtualAddress cs:64", VirtualAddress(SegmentRegister::cs, 64),
               hex("40 00 00 00 00 00 00 00 00 00 02")),
        golden("VirtualAddress selector 51, offset 16", VirtualAddress(std::uint16_t{51}, 16),
               hex("10 00 00 00 00 00 00 00 33 00 00")),
        golden("VirtualAddress ss", VirtualAddress(SegmentRegister::ss, 0x0102030405060708),
               virtual_address(0x0102030405060708, 0, 7)),
        golden("Range of bytes", Range<std::uint8_t>{0x11, 0x22}, hex("11 22")),
        golden("Range of 64-bit numbers", Range<std::uint64_t>{0x1112, 0x2122}, Bytes().u64(0x1112).u64(0x2122)),
        golden("Range of physical addresses", Range<PhysicalAddress>{PhysicalAddress(0x31), PhysicalAddress()},
               Bytes().then(physical_address(1, 0x31)).then(physical_address(0, 0))),
        golden("TransitionRange", TransitionRange(0x41, 0x42), Bytes().u64(0x41).u64(0x42)),
        golden("logical_address_range", range_of_addresses,
               Bytes().then(virtual_address(0x11, 0, 5)).then(virtual_address(0x44, 0x2233, 0))),
        golden("main-run execution_point", execution_point(5, -1),
               Bytes().u64(13).raw("Execution run").u64(5).hex("ff ff ff ff")),
        golden("execution_point", execution_point("run", 0x51, 0x52), Bytes().str("run").u64(0x51).i32(0x52)),
        golden("execution_range", execution_range("r", 0x61, 0x62, 0x63),
               Bytes().str("r").u64(0x61).i32(0x63).u64(0x62)),
    };
}

std::vector<GoldenCase> ossi_cases() {
    // The base address travels before the identifier, although the initializer names them the
    // other way round. The bytes are 8 for the base, 8 + 3 for "abc", 8 for the area count and 16
    // for the one area, 43 in total.
    MappedBinary mapped{.binary_id = "abc", .base_address = 0x10000, .memory_areas = {{0x10000, 0x1000}}};
    // Two areas with four different numbers show that each begin is followed by its own size,
    // which a single area cannot tell apart from all begins followed by all sizes.
    MappedBinary two_areas{.binary_id = "lib", .base_address = 0x91, .memory_areas = {{0x92, 0x93}, {0x94, 0x95}}};
    // The SymbolContext case reuses two_areas and the sample symbol as nested values: its flag
    // comes before the binary and its own rva, 0xB1, after the symbol, so it cannot be confused
    // with the symbol's 0x1F2E.
    return {
        golden("default SymbolLocation", SymbolLocation{}, Bytes().zeros(61)),
        golden("MappedBinary abc", mapped,
               hex("00 00 01 00 00 00 00 00 03 00 00 00 00 00 00 00 61 62 63 01 00 00 00 00 00 00 00 "
                   "00 00 01 00 00 00 00 00 00 10 00 00 00 00 00 00")),
        golden("Binary", Binary{"/usr/bin/x"}, Bytes().str("/usr/bin/x")),
        golden("BinaryLocation", sample_symbol_location().binary_location, Bytes().str("/bin/ls").u64(0x3A).u64(0x3B)),
        golden("Symbol", sample_symbol(), sample_symbol_bytes()),
        golden("SymbolLocation", sample_symbol_location(), sample_symbol_location_bytes()),
        golden("MappedMemoryArea", MappedMemoryArea{0xA1, 0xA2}, Bytes().u64(0xA1).u64(0xA2)),
        golden("MappedBinary with two areas", two_areas,
               Bytes().u64(0x91).str("lib").u64(2).u64(0x92).u64(0x93).u64(0x94).u64(0x95)),
        golden("SymbolContext",
               SymbolContext{.valid = true, .binary = two_areas, .symbol = sample_symbol(), .rva = 0xB1},
               Bytes()
                   .u8(1)
                   .u64(0x91)
                   .str("lib")
                   .u64(2)
                   .u64(0x92)
                   .u64(0x93)
                   .u64(0x94)
                   .u64(0x95)
                   .then(sample_symbol_bytes())
                   .u64(0xB1)),
        golden("Process", Process{.valid = true, .asid = 0xC1, .ppid = 0xC2, .pid = 0xC3, .name = "init"},
               Bytes().u8(1).u64(0xC1).u64(0xC2).u64(0xC3).str("init")),
        golden("PhysicalMemoryRegion", PhysicalMemoryRegion{0xD1, 0xD2}, Bytes().u64(0xD1).u64(0xD2)),
    };
}

std::vector<GoldenCase> memory_history_and_string_cases() {
    // The flag is the last field named here but the first byte on the wire, ahead of both
    // identifiers, so a key always takes 1 + 8 + 8 = 17 bytes even when has_row_id is false.
    MemoryHistoryResumeKey key{.transition_id = 0xE1, .row_id = 0xE2, .has_row_id = true};
    // The empty braces leave the key at its defaults, which are not zero: both identifiers go out
    // as fe ca ad db ba ad db ba behind a zero flag. The query is therefore 8 + 17 + 1 = 26 bytes,
    // starting with 64 for 100 and ending with 01 for Descending.
    PartialQuery<MemoryHistoryResumeKey> query{100, {}, QueryDirection::Descending};
    PartialQuery<MemoryHistoryResumeKey> query_with_key{0xE3, key, QueryDirection::Descending};
    // A page is a count, the results and then the key, with nothing marking where the results end;
    // the count alone tells a reader where the key starts.
    PartialResult<memory_access, MemoryHistoryResumeKey> page{{sample_access(0x100), sample_access(0x200)}, key};
    StringsResumeKey strings_key{.valid = true, .transition_id = 0xF1, .row_id = 0xF2};
    // The address is built from an offset alone, so its bytes end in index 0 and register 1. The
    // same packed string serves twice below, on its own and inside a page.
    String string{.id = 0xF3,
                  .data = "hello",
                  .first_access = 0xF4,
                  .last_access = 0xF5,
                  .address = VirtualAddress(0xF6),
                  .size = 0xF7,
                  .is_utf16 = true};
    Bytes string_bytes =
        Bytes().u64(0xF3).str("hello").u64(0xF4).u64(0xF5).then(virtual_address(0xF6, 0, 1)).u64(0xF7).u8(1);
    // The list lengths are 2, 1, 1, 1, 3, 1 and 2, so that most counts differ from their
    // neighbour's where the element sizes alone would not show a swap. The is_write entries take
    // one byte each, unlike the 64-bit sizes.
    dereferenced_string_accesses accesses{.unique_id = 0x301,
                                          .sequences = {0x302, 0x303},
                                          .access_values = {0x304},
                                          .physical_addresses = {PhysicalAddress(0x305)},
                                          .linear_addresses = {VirtualAddress(SegmentRegister::ds, 0x306)},
                                          .sizes = {0x307, 0x308, 0x309},
                                          .symbols = {sample_symbol_location()},
                                          .is_write = {1, 0}};
    // The string queries built without a key differ. StringsContainQuery sends 17 zero bytes, so
    // its key is marked not valid, while StringsRangeQuery sends the flag 1 followed by two zero
    // identifiers. Both end with the direction byte 1. Keep the two expectations apart when
    // changing either constructor.
    return {
        golden("default MemoryHistoryResumeKey", MemoryHistoryResumeKey{},
               hex("00 fe ca ad db ba ad db ba fe ca ad db ba ad db ba")),
        golden("PartialQuery over the default key", query,
               hex("64 00 00 00 00 00 00 00 00 fe ca ad db ba ad db ba fe ca ad db ba ad db ba 01")),
        golden("MemoryHistoryResumeKey", key, Bytes().u8(1).u64(0xE1).u64(0xE2)),
        golden("PartialQuery over a key", query_with_key, Bytes().u64(0xE3).u8(1).u64(0xE1).u64(0xE2).u8(1)),
        golden("memory_access", sample_access(0x100), memory_access_bytes(0x100)),
        golden(
            "page of memory accesses", page,
            Bytes().u64(2).then(memory_access_bytes(0x100)).then(memory_access_bytes(0x200)).u8(1).u64(0xE1).u64(0xE2)),
        golden("StringsContainQuery abc, 10", StringsContainQuery("abc", 10),
               Bytes().str("abc").hex("0a 00 00 00 00 00 00 00").zeros(17).hex("01")),
        golden("StringsRangeQuery 5..9, 10", StringsRangeQuery(TransitionRange(5, 9), 10),
               Bytes().u64(5).u64(9).u64(10).u8(1).zeros(16).u8(1)),
        golden("StringsContainQuery with a key", StringsContainQuery("xyz", 0x401, strings_key),
               Bytes().str("xyz").u64(0x401).u8(1).u64(0xF1).u64(0xF2).u8(1)),
        golden("StringsRangeQuery with a key", StringsRangeQuery(TransitionRange(0x402, 0x403), 0x404, strings_key),
               Bytes().u64(0x402).u64(0x403).u64(0x404).u8(1).u64(0xF1).u64(0xF2).u8(1)),
        golden("StringsResumeKey", strings_key, Bytes().u8(1).u64(0xF1).u64(0xF2)),
        golden("String", string, string_bytes),
        golden("page of strings", PartialResult<String, StringsResumeKey>{{string}, strings_key},
               Bytes().u64(1).then(string_bytes).u8(1).u64(0xF1).u64(0xF2)),
        golden("dereferenced_string_accesses", accesses,
               Bytes()
                   .u64(0x301)
                   .u64(2)
                   .u64(0x302)
                   .u64(0x303)
                   .u64(1)
                   .u64(0x304)
                   .u64(1)
                   .then(physical_address(1, 0x305))
                   .u64(1)
                   .then(virtual_address(0x306, 0, 3))
                   .u64(3)
                   .u64(0x307)
                   .u64(0x308)
                   .u64(0x309)
                   .u64(1)
                   .then(sample_symbol_location_bytes())
                   .u64(2)
                   .hex("01 00")),
    };
}

std::vector<GoldenCase> sequence_cases() {
    mini_sequence bare{.address = VirtualAddress(0x10), .size = 0x20, .annotations = {}};
    // Empty strings and lists still write their 64-bit zero. This instruction takes 8 + 8 + 8 + 11
    // + 8 + 8 + 1 = 52 bytes, with the mnemonic the only text in it.
    instruction empty_instruction{.exception = "",
                                  .offset = 0x90,
                                  .prefixes = "",
                                  .mnemonic = "nop",
                                  .operands = {},
                                  .raw_instruction = {},
                                  .extra_flag = 0x91};
    // In sequence_instructions the empty instruction comes second, so its bytes are right only if
    // the one before it ended exactly where its raw byte count says.
    return {
        golden("mini_sequence", sample_mini_sequence(), sample_mini_sequence_bytes()),
        golden("mini_sequence without annotations", bare, Bytes().then(virtual_address(0x10, 0, 1)).u64(0x20).u64(0)),
        golden("instruction", sample_instruction(), sample_instruction_bytes()),
        golden("instruction without operands or bytes", empty_instruction,
               Bytes().str("").u64(0x90).str("").str("nop").u64(0).u64(0).u8(0x91)),
        golden("sequence_in_run", sample_sequence_in_run(), sample_sequence_in_run_bytes()),
        golden("sequence_instructions",
               sequence_instructions{sample_sequence_in_run(), {sample_instruction(), empty_instruction}},
               Bytes()
                   .then(sample_sequence_in_run_bytes())
                   .u64(2)
                   .then(sample_instruction_bytes())
                   .str("")
                   .u64(0x90)
                   .str("")
                   .str("nop")
                   .u64(0)
                   .u64(0)
                   .u8(0x91)),
    };
}

TEST(GoldenBytes, AddressesRangesAndPositions) { run(address_cases()); }
TEST(GoldenBytes, OperatingSystemValues) { run(ossi_cases()); }
TEST(GoldenBytes, MemoryHistoryAndStrings) { run(memory_history_and_string_cases()); }
TEST(GoldenBytes, SequencesAndInstructions) { run(sequence_cases()); }

TEST(GoldenBytes, ContextReadsItsRegistersInOrderOfIdentifier) {
    // The entries arrive as 16, 0 and 27, out of order and with 8, 2 and 0 bytes, so each byte
    // count has to be honoured to find the next identifier.
    const std::string bytes = Bytes()
                                  .u64(0x1234)
                                  .u64(3)
                                  .u64(16)  // rip
                                  .u64(8)
                                  .hex("01 02 03 04 05 06 07 08")
                                  .u64(0)  // rax
                                  .u64(2)
                                  .hex("aa bb")
                                  .u64(27)  // cs
                                  .u64(0);
    util::deserializer_string in(bytes);
    Context context;
    util::deserialize(in, context);
    EXPECT_EQ(context.asid, 0x1234u);
    // The map sorts by register, so arrival order is lost. Register 27 came with no bytes and must
    // still have an entry, holding an empty vector.
    const std::map<arch::Register, std::vector<std::uint8_t>> expected{
        {arch::Register(0), {0xAA, 0xBB}},
        {arch::Register(16), {1, 2, 3, 4, 5, 6, 7, 8}},
        {arch::Register(27), {}},
    };
    EXPECT_EQ(context.registers, expected);
    // Nothing may be left over: a count read too small could still give plausible registers but
    // would leave bytes behind.
    EXPECT_EQ(in.bytes_left(), 0u);
    EXPECT_TRUE(in.is_valid());
}

// Values at the edges of their fields come back as they went.
template <class T>
void expect_round_trip(const T& value) {
    // same_fields is used because == skips fields on some types: two Symbols that differ in name,
    // prototype and aux_value compare equal, so a codec that lost them would pass.
    EXPECT_TRUE(same_fields(decode<T>(encode(value)), value)) << dump(encode(value));
}

TEST(RoundTrip, TwoWayTypesComeBackWhole) {
    const std::uint64_t top = ~std::uint64_t{0};
    expect_round_trip(PhysicalAddress(top));
    expect_round_trip(VirtualAddress(std::uint16_t{0xFFFF}, top));
    // The begin lies above the end here and in the next line; ranges are carried as they are,
    // without being ordered or rejected.
    expect_round_trip(Range<std::uint8_t>{0xFF, 0});
    expect_round_trip(Range<std::uint64_t>{top, 0});
    expect_round_trip(execution_point());
    // The length 2 is passed explicitly because a string built from the pointer alone would stop
    // at the leading null character. It checks that text is carried by its length, including a
    // byte that is not valid UTF-8.
    expect_round_trip(execution_point(std::string("\0\xff", 2), top, INT32_MIN));
    expect_round_trip(execution_range("", top, top, INT32_MAX));
    expect_round_trip(sample_symbol_location());
    expect_round_trip(Symbol{});
    expect_round_trip(MemoryHistoryResumeKey{});
    expect_round_trip(StringsResumeKey{.valid = true, .transition_id = top, .row_id = top});
    expect_round_trip(mini_sequence{});
    expect_round_trip(sample_sequence_in_run());
    expect_round_trip(sequence_in_run{});
}

}  // namespace
}  // namespace tormo::test
