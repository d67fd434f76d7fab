/*
 * Fixes the wire layout, constructors, equality and kind names of symbolic, and the equality of
 * symbolic_context. The constructors choose the kind: a name and size make an all-purpose
 * register, a physical address and size make a physical buffer. Equality then depends on that
 * kind, so the comparison test builds its values through both routes. Kinds arrive from the wire
 * as plain numbers, which is why values outside the enumeration are tested too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "extracted/symbolic.h"
#include "tests/cpp/extracted/equality_cases.h"
#include "tests/cpp/extracted/golden.h"
#include "tests/cpp/util/wire_bytes.h"

namespace tormo::test {
namespace {

using namespace tormo::extracted;

TEST(Symbolic, GoldenBytes) {
    symbolic everything("mem", "[rsp+8]", symbolic_type::memory, 0x0102);
    everything.physical_address = PhysicalAddress(0x1122);
    everything.logical_address = VirtualAddress(std::uint16_t{0x33}, 0x4455);
    everything.aux_flag = 0x66;
    everything.read_only = true;
    // The 46 bytes of ax are 10 for the name, 9 for the physical address, 11 for the logical one,
    // 1 for aux_flag, 8 for the empty content, 4 for the type, 1 for read_only and 2 for the size.
    // The 01 in the third group belongs to the default logical address, so that address is not all
    // zeros.
    run({
        // A register: 46 bytes, the content after the two addresses and aux_flag.
        golden("register ax", symbolic("ax", 2),
               Bytes()
                   .hex("02 00 00 00 00 00 00 00 61 78")
                   .zeros(9)
                   .zeros(8)
                   .hex("00 00 01 00")
                   .zeros(8)
                   .hex("08 00 00 00 00 02 00")),
        golden("every field set", everything,
               Bytes()
                   .str("mem")
                   .then(physical_address(1, 0x1122))
                   .then(virtual_address(0x4455, 0x33, 0))
                   .u8(0x66)
                   .str("[rsp+8]")
                   .u32(4)
                   .u8(1)
                   .u16(0x0102)),
        golden("physical buffer", symbolic(PhysicalAddress(4096), 16),
               Bytes()
                   .str("1000")
                   .then(physical_address(1, 4096))
                   .then(virtual_address(0, 0, 1))
                   .u8(0)
                   .str("")
                   .u32(5)
                   .u8(0)
                   .u16(16)),
    });
}

TEST(Symbolic, ConstructorsFillKindNameAndDefaults) {
    const symbolic register_value("ax", 2);
    EXPECT_EQ(register_value.type, symbolic_type::register_all_purpose);
    EXPECT_EQ(register_value.content, "");
    EXPECT_EQ(register_value.physical_address, PhysicalAddress());
    EXPECT_EQ(register_value.logical_address, VirtualAddress());

    const symbolic buffer(PhysicalAddress(4096), 16);
    // The name is the offset in lower-case hex, without prefix or padding: 4096 is 0x1000, hence
    // "1000".
    EXPECT_EQ(buffer.name, "1000");
    EXPECT_EQ(buffer.type, symbolic_type::memory_physical);
    EXPECT_TRUE(buffer.physical_address.valid);
    EXPECT_EQ(buffer.size, 16);

    // An address that is not valid is accepted and kept so, and its offset 0 still gives the name
    // "0".
    const symbolic at_zero(PhysicalAddress{}, 1);
    EXPECT_EQ(at_zero.name, "0");
    EXPECT_FALSE(at_zero.physical_address.valid);
    EXPECT_EQ(symbolic(PhysicalAddress(0xABCDEF0123456789), 8).name, "abcdef0123456789");

    const symbolic plain;
    EXPECT_EQ(plain.type, symbolic_type::unknown);
    EXPECT_EQ(plain.size, 0);
    EXPECT_EQ(plain.aux_flag, 0);
    EXPECT_FALSE(plain.read_only);
}

TEST(Symbolic, PhysicalBuffersCompareByAddressOtherKindsByName) {
    // The constructor derives a name and takes the address as valid, so both are overwritten
    // afterwards to vary them independently of the offset.
    auto physical = [](std::uint64_t offset, bool valid, const std::string& name) {
        symbolic value(PhysicalAddress(offset), 8);
        value.physical_address.valid = valid;
        value.name = name;
        return value;
    };
    auto named = [](symbolic_type type, const std::string& name, std::uint16_t size, const std::string& content) {
        return symbolic(name, content, type, size);
    };
    symbolic read_only = named(symbolic_type::register_all_purpose, "rax", 8, "");
    read_only.read_only = true;
    // Given a logical address and aux_flag that the other "m" lacks, to show that plain memory is
    // matched by name and not by where it lies.
    symbolic elsewhere = named(symbolic_type::memory, "m", 8, "");
    elsewhere.logical_address = VirtualAddress(SegmentRegister::fs, 1);
    elsewhere.aux_flag = 1;

    // memory_physical compares the physical address, validity included; other kinds compare type
    // and name. In the last row both values come from the named constructor and so share the
    // default physical address, which makes "a" and "b" equal.
    expect_equality<symbolic>({
        {"same physical address, other names", physical(16, true, "x"), physical(16, true, "y"), true},
        {"same offset, other validity", physical(16, true, "10"), physical(16, false, "10"), false},
        {"other offsets, same name", physical(16, true, "a"), physical(17, true, "a"), false},
        {"register: size, content and read-only ignored", named(symbolic_type::register_all_purpose, "rax", 8, "1"),
         read_only, true},
        {"same name, other kinds", named(symbolic_type::register_all_purpose, "rax", 8, ""),
         named(symbolic_type::register_index, "rax", 8, ""), false},
        {"memory compared by name, not address", named(symbolic_type::memory, "m", 8, ""), elsewhere, true},
        {"memory with other names", named(symbolic_type::memory, "m", 8, ""), named(symbolic_type::memory, "n", 8, ""),
         false},
        {"named memory_physical compared by address only", named(symbolic_type::memory_physical, "a", 1, ""),
         named(symbolic_type::memory_physical, "b", 1, ""), true},
    });
}

TEST(Symbolic, EveryKindHasItsName) {
    // Indexed by value; 18 and 19 are outside the enumeration.
    const std::vector<std::string> names = {
        "Unknown",     "Integer",
        "Float",       "Computation",
        "Memory",      "Physical memory",
        "Data named",  "Data vector part",
        "All purpose", "Index",
        "Stack",       "Segment",
        "FPU",         "SSE",
        "Internal",    "Flag",
        "Debug",       "Conditional flag",
        "Unknown",     "Unknown",
    };
    // A new kind numbered 18 or 19 with a name of its own would fail here until the table is
    // extended.
    for (std::uint32_t value = 0; value < names.size(); ++value) {
        EXPECT_EQ(symbolic_type_name(static_cast<symbolic_type>(value)), names[value]) << value;
    }
    // The largest 32-bit value checks that the name is not fetched by an unchecked index.
    EXPECT_STREQ(symbolic_type_name(static_cast<symbolic_type>(0xFFFFFFFF)), "Unknown");
}

TEST(Symbolic, KindOffTheWireIsKeptAndNamedUnknown) {
    const auto value = decode<symbolic>(
        Bytes().str("x").zeros(9).then(virtual_address(0, 0, 1)).u8(0).str("").hex("2a 00 00 00").u8(0).u16(1));
    // 0x2a is 42: the number is kept, so it can be written back unchanged, and just its name falls
    // back to "Unknown".
    EXPECT_EQ(static_cast<std::uint32_t>(value.type), 42u);
    EXPECT_STREQ(symbolic_type_name(value.type), "Unknown");
}

TEST(SymbolicContext, ComparesBothListsInOrder) {
    const symbolic rax("rax", 8);
    const symbolic rbx("rbx", 8);
    EXPECT_EQ(symbolic_context{}, symbolic_context{});
    EXPECT_EQ((symbolic_context{{rax, rbx}, {}}), (symbolic_context{{rax, rbx}, {}}));
    EXPECT_NE((symbolic_context{{rax, rbx}, {}}), (symbolic_context{{rbx, rax}, {}}));
    // The same register in the other list makes a different context; the two lists are not merged
    // before comparing.
    EXPECT_NE((symbolic_context{{rax}, {}}), (symbolic_context{{}, {rax}}));
}

}  // namespace
}  // namespace tormo::test
