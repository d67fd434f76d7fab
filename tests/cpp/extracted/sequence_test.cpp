/*
 * Shows which fields take part in the equality of sequences and instructions. Each test starts
 * from equal values, changes fields that must not count, then one that must. The types nest, so
 * the rule for a sequence's address carries into sequence_in_run and from there into
 * sequence_instructions.
 */
#include <gtest/gtest.h>

#include "extracted/sequence.h"

namespace tormo::test {
namespace {

using namespace tormo::extracted;

TEST(MiniSequence, IsItsAddress) {
    const mini_sequence a{.address = VirtualAddress(std::uint16_t{1}, 0x10), .size = 1, .annotations = {"x"}};
    mini_sequence b{.address = a.address, .size = 2, .annotations = {}};
    EXPECT_EQ(a, b);
    // The address was built from a selector, so its segment_index counts; for the linear address
    // below, the same change makes no difference.
    b.address.segment_index = 2;
    EXPECT_NE(a, b);
    mini_sequence linear_a{.address = VirtualAddress(0x10), .size = 0, .annotations = {}};
    mini_sequence linear_b = linear_a;
    linear_b.address.segment_index = 5;
    EXPECT_EQ(linear_a, linear_b);
}

TEST(Instruction, EqualityIgnoresRawBytesAndExtraFlag) {
    const instruction a{.exception = "",
                        .offset = 1,
                        .prefixes = "",
                        .mnemonic = "mov",
                        .operands = {"a", "b"},
                        .raw_instruction = {1},
                        .extra_flag = 0};
    instruction b = a;
    b.raw_instruction = {2, 3};
    b.extra_flag = 1;
    EXPECT_EQ(a, b);
    b.exception = "#GP";
    EXPECT_NE(a, b);
    b = a;
    // Operands are compared in order, so the same two swapped are different.
    b.operands = {"b", "a"};
    EXPECT_NE(a, b);
}

TEST(SequenceInRun, EqualityIsRunIndexAndSequenceAddress) {
    sequence_in_run a;
    a.run_id = 1;
    a.index = 2;
    a.sequence.address = VirtualAddress(3);
    sequence_in_run b = a;
    // Changes fields outside run_id, index and sequence.address, including the size inside the
    // nested sequence.
    b.trace_infos = {{1, "x"}};
    b.has_bug = true;
    b.children_have_bugs = true;
    b.extra_u16 = 1;
    b.extra_u32 = 2;
    b.extra_u64_first = 3;
    b.extra_u64_second = 4;
    b.symbol_location.symbol.valid = true;
    b.sequence.size = 9;
    EXPECT_EQ(a, b);
    sequence_in_run other_index = a;
    other_index.index = 3;
    EXPECT_NE(a, other_index);

    sequence_instructions with_one{a, {instruction{}}};
    sequence_instructions with_two{a, {instruction{}, instruction{}}};
    EXPECT_NE(with_one, with_two);
    // b differs from a in many fields but equals it as a sequence_in_run, so only the instruction
    // lists could tell these apart.
    EXPECT_EQ(with_one, (sequence_instructions{b, {instruction{}}}));
}

}  // namespace
}  // namespace tormo::test
