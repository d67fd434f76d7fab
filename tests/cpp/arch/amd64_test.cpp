/*
 * Checks the AMD64 register descriptions from three sides. A golden table is compared with what
 * Register returns for each id, a privately filled table shows which rows the AMD64 initialiser
 * writes, and walks over chosen trees pin their shape and order. The last test leaves AMD64 behind
 * and checks the structure of each tree reachable from an id below CustomArchitecture::first_id,
 * so a change to another architecture's descriptions can fail here too.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "arch/amd64.h"
#include "arch/register.h"
#include "arch/register_tree.h"

namespace tormo::arch {
namespace {

using C = Register::Category;

// What one register id must report. The base is the outermost register, not the direct parent: ah
// has rax and bit 8, although ax lies between them. A register outside any tree is its own base at
// offset 0, as cr0 is.
struct Row {
    std::uint64_t id;
    const char* name;
    std::uint64_t size_bits;
    C category;
    const char* base;  // outermost register holding this one
    std::uint64_t base_bit_offset;
    bool in_tree;
};

// Names follow the wire enumeration's regName texts, ordinal by ordinal.
const Row amd64_rows[] = {
    {0, "rax", 64, C::general_purpose, "rax", 0, true},
    {1, "rbx", 64, C::general_purpose, "rbx", 0, true},
    {2, "rcx", 64, C::general_purpose, "rcx", 0, true},
    {3, "rdx", 64, C::general_purpose, "rdx", 0, true},
    {4, "rsi", 64, C::general_purpose, "rsi", 0, true},
    {5, "rdi", 64, C::general_purpose, "rdi", 0, true},
    {6, "rbp", 64, C::general_purpose, "rbp", 0, true},
    {7, "rsp", 64, C::general_purpose, "rsp", 0, true},
    {8, "rip", 64, C::pc, "rip", 0, true},
    {9, "eax", 32, C::general_purpose, "rax", 0, true},
    {10, "ecx", 32, C::general_purpose, "rcx", 0, true},
    {11, "edx", 32, C::general_purpose, "rdx", 0, true},
    {12, "ebx", 32, C::general_purpose, "rbx", 0, true},
    {13, "esp", 32, C::general_purpose, "rsp", 0, true},
    {14, "ebp", 32, C::general_purpose, "rbp", 0, true},
    {15, "esi", 32, C::general_purpose, "rsi", 0, true},
    {16, "edi", 32, C::general_purpose, "rdi", 0, true},
    {17, "eip", 32, C::pc, "rip", 0, true},
    {18, "ax", 16, C::general_purpose, "rax", 0, true},
    {19, "cx", 16, C::general_purpose, "rcx", 0, true},
    {20, "dx", 16, C::general_purpose, "rdx", 0, true},
    {21, "bx", 16, C::general_purpose, "rbx", 0, true},
    {22, "sp", 16, C::general_purpose, "rsp", 0, true},
    {23, "bp", 16, C::general_purpose, "rbp", 0, true},
    {24, "si", 16, C::general_purpose, "rsi", 0, true},
    {25, "di", 16, C::general_purpose, "rdi", 0, true},
    {26, "ip", 16, C::pc, "rip", 0, true},
    {27, "cs", 16, C::segment_register, "cs", 0, false},
    {28, "ds", 16, C::segment_register, "ds", 0, false},
    {29, "es", 16, C::segment_register, "es", 0, false},
    {30, "ss", 16, C::segment_register, "ss", 0, false},
    {31, "fs", 16, C::segment_register, "fs", 0, false},
    {32, "gs", 16, C::segment_register, "gs", 0, false},
    {33, "r8", 64, C::general_purpose, "r8", 0, true},
    {34, "r9", 64, C::general_purpose, "r9", 0, true},
    {35, "r10", 64, C::general_purpose, "r10", 0, true},
    {36, "r11", 64, C::general_purpose, "r11", 0, true},
    {37, "r12", 64, C::general_purpose, "r12", 0, true},
    {38, "r13", 64, C::general_purpose, "r13", 0, true},
    {39, "r14", 64, C::general_purpose, "r14", 0, true},
    {40, "r15", 64, C::general_purpose, "r15", 0, true},
    {41, "cr0", 64, C::control_register, "cr0", 0, false},
    {42, "cr1", 64, C::control_register, "cr1", 0, false},
    {43, "cr2", 64, C::control_register, "cr2", 0, false},
    {44, "cr3", 64, C::control_register, "cr3", 0, false},
    {45, "cr4", 64, C::control_register, "cr4", 0, false},
    {46, "cr5", 64, C::control_register, "cr5", 0, false},
    {47, "cr6", 64, C::control_register, "cr6", 0, false},
    {48, "cr7", 64, C::control_register, "cr7", 0, false},
    {49, "cr8", 64, C::control_register, "cr8", 0, false},
    {50, "cr9", 64, C::control_register, "cr9", 0, false},
    {51, "cr10", 64, C::control_register, "cr10", 0, false},
    {52, "cr11", 64, C::control_register, "cr11", 0, false},
    {53, "cr12", 64, C::control_register, "cr12", 0, false},
    {54, "cr13", 64, C::control_register, "cr13", 0, false},
    {55, "cr14", 64, C::control_register, "cr14", 0, false},
    {56, "cr15", 64, C::control_register, "cr15", 0, false},
    {57, "dr0", 64, C::debug_register, "dr0", 0, false},
    {58, "dr1", 64, C::debug_register, "dr1", 0, false},
    {59, "dr2", 64, C::debug_register, "dr2", 0, false},
    {60, "dr3", 64, C::debug_register, "dr3", 0, false},
    {61, "dr4", 64, C::debug_register, "dr4", 0, false},
    {62, "dr5", 64, C::debug_register, "dr5", 0, false},
    {63, "dr6", 64, C::debug_register, "dr6", 0, false},
    {64, "dr7", 64, C::debug_register, "dr7", 0, false},
    {65, "dr8", 64, C::debug_register, "dr8", 0, false},
    {66, "dr9", 64, C::debug_register, "dr9", 0, false},
    {67, "dr10", 64, C::debug_register, "dr10", 0, false},
    {68, "dr11", 64, C::debug_register, "dr11", 0, false},
    {69, "dr12", 64, C::debug_register, "dr12", 0, false},
    {70, "dr13", 64, C::debug_register, "dr13", 0, false},
    {71, "dr14", 64, C::debug_register, "dr14", 0, false},
    {72, "dr15", 64, C::debug_register, "dr15", 0, false},
    {73, "stackpush", 0, C::special_purpose, "stackpush", 0, false},
    {74, "stackpop", 0, C::special_purpose, "stackpop", 0, false},
    {75, "gdtr_base", 64, C::special_purpose, "gdtr_base", 0, false},
    {76, "gdtr_limit", 16, C::special_purpose, "gdtr_limit", 0, false},
    {77, "ldtr_base", 64, C::special_purpose, "ldtr_base", 0, false},
    {78, "ldtr_limit", 20, C::special_purpose, "ldtr_limit", 0, false},
    {79, "idtr_base", 64, C::special_purpose, "idtr_base", 0, false},
    {80, "idtr_limit", 16, C::special_purpose, "idtr_limit", 0, false},
    {81, "tr_base", 64, C::special_purpose, "tr_base", 0, false},
    {82, "tr_limit", 20, C::special_purpose, "tr_limit", 0, false},
    {83, "msrs", 80, C::special_purpose, "msrs", 0, false},
    {84, "xcr0", 64, C::simd, "xcr0", 0, false},
    {85, "rflags", 64, C::condensed_flags, "rflags", 0, true},
    {86, "eflags", 32, C::condensed_flags, "rflags", 0, true},
    {87, "flags", 16, C::condensed_flags, "rflags", 0, true},
    {88, "ah", 8, C::general_purpose, "rax", 8, true},
    {89, "al", 8, C::general_purpose, "rax", 0, true},
    {90, "ch", 8, C::general_purpose, "rcx", 8, true},
    {91, "cl", 8, C::general_purpose, "rcx", 0, true},
    {92, "dh", 8, C::general_purpose, "rdx", 8, true},
    {93, "dl", 8, C::general_purpose, "rdx", 0, true},
    {94, "bh", 8, C::general_purpose, "rbx", 8, true},
    {95, "bl", 8, C::general_purpose, "rbx", 0, true},
    {96, "spl", 8, C::general_purpose, "rsp", 0, true},
    {97, "bpl", 8, C::general_purpose, "rbp", 0, true},
    {98, "sil", 8, C::general_purpose, "rsi", 0, true},
    {99, "dil", 8, C::general_purpose, "rdi", 0, true},
    {100, "r8d", 32, C::general_purpose, "r8", 0, true},
    {101, "r8w", 16, C::general_purpose, "r8", 0, true},
    {102, "r8b", 8, C::general_purpose, "r8", 0, true},
    {103, "r9d", 32, C::general_purpose, "r9", 0, true},
    {104, "r9w", 16, C::general_purpose, "r9", 0, true},
    {105, "r9b", 8, C::general_purpose, "r9", 0, true},
    {106, "r10d", 32, C::general_purpose, "r10", 0, true},
    {107, "r10w", 16, C::general_purpose, "r10", 0, true},
    {108, "r10b", 8, C::general_purpose, "r10", 0, true},
    {109, "r11d", 32, C::general_purpose, "r11", 0, true},
    {110, "r11w", 16, C::general_purpose, "r11", 0, true},
    {111, "r11b", 8, C::general_purpose, "r11", 0, true},
    {112, "r12d", 32, C::general_purpose, "r12", 0, true},
    {113, "r12w", 16, C::general_purpose, "r12", 0, true},
    {114, "r12b", 8, C::general_purpose, "r12", 0, true},
    {115, "r13d", 32, C::general_purpose, "r13", 0, true},
    {116, "r13w", 16, C::general_purpose, "r13", 0, true},
    {117, "r13b", 8, C::general_purpose, "r13", 0, true},
    {118, "r14d", 32, C::general_purpose, "r14", 0, true},
    {119, "r14w", 16, C::general_purpose, "r14", 0, true},
    {120, "r14b", 8, C::general_purpose, "r14", 0, true},
    {121, "r15d", 32, C::general_purpose, "r15", 0, true},
    {122, "r15w", 16, C::general_purpose, "r15", 0, true},
    {123, "r15b", 8, C::general_purpose, "r15", 0, true},
    {124, "cf", 1, C::flags, "rflags", 0, true},
    {125, "pf", 1, C::flags, "rflags", 2, true},
    {126, "af", 1, C::flags, "rflags", 4, true},
    {127, "zf", 1, C::flags, "rflags", 6, true},
    {128, "sf", 1, C::flags, "rflags", 7, true},
    {129, "tf", 1, C::flags, "rflags", 8, true},
    {130, "if", 1, C::flags, "rflags", 9, true},
    {131, "df", 1, C::flags, "rflags", 10, true},
    {132, "of", 1, C::flags, "rflags", 11, true},
    {133, "iopl", 2, C::flags, "rflags", 12, true},
    {134, "nt", 1, C::flags, "rflags", 14, true},
    {135, "rf", 1, C::flags, "rflags", 16, true},
    {136, "vm", 1, C::flags, "rflags", 17, true},
    {137, "ac", 1, C::flags, "rflags", 18, true},
    {138, "vif", 1, C::flags, "rflags", 19, true},
    {139, "vip", 1, C::flags, "rflags", 20, true},
    {140, "id", 1, C::flags, "rflags", 21, true},
};

TEST(Amd64Description, GoldenRows) {
    // Ids 0 to 140 make 141 rows. Without the count, a row lost from the table would simply go
    // unchecked.
    ASSERT_EQ(std::size(amd64_rows), 141u);
    for (const Row& row : amd64_rows) {
        SCOPED_TRACE(row.name);
        // Built from the id alone, so the name, size, category and tree compared below all come
        // from the description behind that id.
        Register r(row.id);
        EXPECT_EQ(r.name(), row.name);
        EXPECT_EQ(r.size_bits(), row.size_bits);
        EXPECT_EQ(r.category(), row.category);
        // Only the presence of a tree is compared here; its shape is left to the tests further
        // down.
        EXPECT_EQ(r.tree() != nullptr, row.in_tree);
        auto [base, offset] = r.base_register();
        EXPECT_EQ(base.name(), row.base);
        EXPECT_EQ(offset, row.base_bit_offset);
        // Only a register that names itself as base may call itself one: rax does, eax does not.
        // The std::string makes this a comparison of text; two const char pointers would be
        // compared by address.
        EXPECT_EQ(r.is_base_register(), std::string(row.base) == row.name);
    }
}

TEST(Amd64Description, NamedConstants) {
    using desc::Amd64;
    // The first id, the last one and a few between them: a constant shifted against the table
    // shows up here, which the golden rows, going by number, cannot see.
    EXPECT_EQ(Amd64::rax.id(), 0u);
    EXPECT_EQ(Amd64::r15b.id(), 123u);
    EXPECT_EQ(Amd64::iopl.id(), 133u);
    // The constant has an underscore because "if" is a C++ keyword; the register's own name stays
    // plain.
    EXPECT_EQ(Amd64::_if.id(), 130u);
    EXPECT_EQ(Amd64::_if.name(), "if");
    EXPECT_EQ(Amd64::id.id(), 140u);
}

TEST(Amd64Description, WritesItsOwnRangeAndNothingElse) {
    // A table of the test's own, in which only the call below has written. make_unique
    // value-initialises it, so untouched rows hold the defaults that the else branch expects.
    auto table = std::make_unique<Description::Table>();
    desc::Amd64::initialize_registers(table->data());
    for (std::size_t id = 0; id < table->size(); ++id) {
        const RegisterInfo& row = (*table)[id];
        // 140 is the id of the last AMD64 register. The name is what marks a row as written, since
        // the size cannot: stackpush and stackpop have size 0.
        if (id <= 140) {
            EXPECT_FALSE(row.name.empty()) << id;
        } else {
            // All four members are compared, so a stray write is noticed even when it leaves the
            // name empty. general_purpose is the category of an unwritten row, not a sign that a
            // register is there.
            EXPECT_TRUE(row.name.empty() && row.size_bits == 0 && row.tree == nullptr &&
                        row.category == C::general_purpose)
                << id;
        }
    }
}

// Joins the register names in the order the view yields them. The auto parameter makes this a
// template, so that the depth-first and breadth-first views can both be passed even if their types
// differ.
std::string walk_names(auto view) {
    std::string out;
    // The comma goes in front of each name but the first, so the result has none at the end.
    for (const RegisterNode& node : view) out += (out.empty() ? "" : ",") + node.reg().name();
    return out;
}

TEST(Amd64Description, FlagsTreeWalks) {
    const RegisterTree& tree = *desc::Amd64::rflags.tree();
    // Depth first finishes a subtree before its neighbours: cf to nt, the children of flags, come
    // before rf, which is a child of eflags.
    EXPECT_EQ(walk_names(tree.depth_first()),
              "rflags,eflags,flags,cf,pf,af,zf,sf,tf,if,df,of,iopl,nt,rf,vm,ac,vif,vip,id");
    // Breadth first goes level by level: rflags, then eflags, then flags with rf to id, and at
    // last the children of flags. The same 20 names appear in both walks.
    EXPECT_EQ(walk_names(tree.breadth_first()),
              "rflags,eflags,flags,rf,vm,ac,vif,vip,id,cf,pf,af,zf,sf,tf,if,df,of,iopl,nt");
    // rf sits at bit 16, just past the 16 bits of flags (0 to 15), so the smallest register that
    // can hold it is eflags.
    EXPECT_EQ(desc::Amd64::rf.node()->parent()->reg(), desc::Amd64::eflags);
}

TEST(Amd64Description, SiblingsOfTheByteRegisters) {
    // Ends each name with a semicolon, so an empty string can only mean that there are no
    // siblings. The register must be in a tree, because node() is dereferenced unchecked.
    auto names = [](Register r) {
        std::string out;
        for (const RegisterNode* n : r.node()->siblings()) out += n->reg().name() + ";";
        return out;
    };
    EXPECT_EQ(names(desc::Amd64::ah), "al;");
    // The byte above spl has no register of its own, unlike the one above al, so spl is an only
    // child.
    EXPECT_EQ(names(desc::Amd64::spl), "");
    // Bit offset 8 divided by 8 bits gives byte 1.
    EXPECT_EQ(desc::Amd64::ah.node()->byte_offset(), 1u);
}

// Invariants of every tree the table points at: the row's register is in its tree,
// parents link to the node holding them, roots sit at offset 0, and each child lies
// inside its parent's bits.
TEST(RegisterTrees, InvariantsOfEveryBuiltTree) {
    // Counts, for each tree, the table rows that point at it. The key is the tree's address, so
    // registers sharing a tree add to one entry, which starts at 0.
    std::map<const RegisterTree*, int> trees;
    // Ids from first_id on are left out, so trees of custom architectures are not covered.
    for (std::uint64_t id = 0; id < CustomArchitecture::first_id; ++id) {
        Register r(id);
        if (r.tree() == nullptr) continue;
        ++trees[r.tree()];
        // ASSERT rather than EXPECT: the next line dereferences the node, so the test has to stop
        // here if it is null.
        ASSERT_NE(r.node(), nullptr) << r.name();
        EXPECT_EQ(r.node()->reg(), r);
    }
    // AMD64 alone gives 18 trees: 16 general purpose registers, rip and rflags. The bound is a
    // minimum because other architectures add their own, such as the cpsr tree of AArch32.
    EXPECT_GE(trees.size(), 18u);
    for (auto [tree, rows] : trees) {
        const RegisterNode& root = tree->root();
        SCOPED_TRACE(root.reg().name());
        EXPECT_EQ(root.parent(), nullptr);
        EXPECT_EQ(root.bit_offset(), 0u);
        int nodes = 0;
        for (const RegisterNode& node : tree->depth_first()) {
            ++nodes;
            // The opposite direction of the first loop: there each row had to find its node, here
            // each node's register has to point back at this same tree.
            EXPECT_EQ(node.reg().tree(), tree) << node.reg().name();
            for (const RegisterNode& c : node.children()) {
                // Compares addresses, so the link must lead to the very node that holds the child;
                // a link to an equal copy of the parent would fail.
                EXPECT_EQ(c.parent(), &node);
                // Ending exactly at the parent's end is allowed: ah in ax gives 8 + 8 = 16, which
                // is not above 16.
                EXPECT_LE(c.bit_offset() + c.reg().size_bits(), node.reg().size_bits()) << c.reg().name();
            }
        }
        // Each row has a node with its own register, so there cannot be fewer nodes than rows;
        // more would mean that a register occurs twice in the tree. For rflags both counts are 20:
        // ids 85 to 87 and 124 to 140.
        EXPECT_EQ(nodes, rows);
    }
}

}  // namespace
}  // namespace tormo::arch
