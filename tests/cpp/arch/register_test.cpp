/*
 * Tests register handles and the custom rows that can be declared after the built-in ids. Built-in
 * ids end at 925 and custom ones start at 926; declared_register_last_id is itself still accepted,
 * one past the last declared row. The fixture supplies generated rows and the checks for blank and
 * refused ids, and its tests share the one global table.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "arch/amd64.h"
#include "arch/register.h"
#include "arch/register_tree.h"

namespace tormo::arch {
namespace {

using C = Register::Category;

// Another translation unit's static initialiser may read the table before the
// library's own initialisers have run: it must already see it filled.
const std::string name_read_at_static_init = desc::Amd64::rflags.name();

// The string was copied during static initialisation, so a table filled later could not correct
// it.
TEST(RegisterTable, FilledBeforeOtherStaticInitialisersReadIt) { EXPECT_EQ(name_read_at_static_init, "rflags"); }

// Declarations change global state; every test leaves none declared.
class CustomRegisters : public ::testing::Test {
protected:
    // An empty declaration moves the last accepted id back to 926 but does not clear rows. An id
    // given to expect_blank must therefore not have been declared earlier in the same process.
    void TearDown() override { Description::declare_custom_registers({}); }

    // Widths grow with the index, so a shifted row shows: c0 has 8 bits, c1 has 16, c2 has 24.
    static std::vector<RegisterInfo> custom(std::size_t count, const std::string& prefix = "c") {
        std::vector<RegisterInfo> rows;
        for (std::size_t i = 0; i < count; ++i)
            rows.push_back({prefix + std::to_string(i), 8 * (i + 1), nullptr, C::special_purpose});
        return rows;
    }
    static void expect_blank(std::uint64_t id) {
        Register r = Description::register_from_id(id);
        EXPECT_EQ(r.name(), "");
        EXPECT_EQ(r.size_bits(), 0u);
        EXPECT_EQ(r.size_bytes(), 0u);
        EXPECT_EQ(r.tree(), nullptr);
        EXPECT_EQ(r.node(), nullptr);
        EXPECT_EQ(r.category(), C::general_purpose);
        EXPECT_TRUE(r.is_base_register());
        EXPECT_EQ(r.base_register(), std::make_pair(r, std::uint64_t{0}));
    }
    static void expect_out_of_range(std::uint64_t id) {
        try {
            Description::register_from_id(id);
            ADD_FAILURE() << "id " << id << " was accepted";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "The requested register id is out of range");
        }
    }
};

TEST_F(CustomRegisters, WithNoneDeclaredTheIdOnePastTheBuiltInRangeIsABlankRow) {
    EXPECT_EQ(Description::register_from_id(0).name(), "rax");
    EXPECT_EQ(Description::register_from_id(925).id(), 925u);
    expect_blank(926);
    expect_out_of_range(927);
    // The largest id would wrap round to a small one if the range check added to it.
    expect_out_of_range(UINT64_MAX);
}

TEST_F(CustomRegisters, DeclaredRowsAndTheOnePastThemAreAccepted) {
    Description::declare_custom_registers(custom(3));
    EXPECT_EQ(CustomArchitecture::declared_register_last_id, 929u);
    for (std::uint64_t i = 0; i < 3; ++i) {
        Register r = Description::register_from_id(926 + i);
        EXPECT_EQ(r.name(), "c" + std::to_string(i));
        EXPECT_EQ(r.size_bits(), 8 * (i + 1));
        EXPECT_EQ(r.category(), C::special_purpose);
    }
    expect_blank(929);
    expect_out_of_range(930);
}

TEST_F(CustomRegisters, LimitsOfOneDeclaration) {
    // 255 rows is the most one declaration takes: 926 + 255 = 1181.
    Description::declare_custom_registers(custom(255));
    EXPECT_EQ(CustomArchitecture::declared_register_last_id, 1181u);
    EXPECT_EQ(Description::register_from_id(1180).name(), "c254");
    expect_blank(1181);

    try {
        Description::declare_custom_registers(custom(256, "x"));
        ADD_FAILURE() << "256 custom registers were accepted";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Cannot declare more custom registers than custom_register_count.");
    }
    // The refused call changed nothing; the prefix x would show in row 926 if any row had been
    // copied before the throw.
    EXPECT_EQ(CustomArchitecture::declared_register_last_id, 1181u);
    EXPECT_EQ(Description::register_from_id(926).name(), "c0");
}

TEST_F(CustomRegisters, ALaterDeclarationStartsAgainAndLeavesLaterRowsAsTheyWere) {
    Description::declare_custom_registers(custom(5, "first"));
    Description::declare_custom_registers(custom(2, "second"));
    EXPECT_EQ(CustomArchitecture::declared_register_last_id, 928u);
    EXPECT_EQ(Description::register_from_id(926).name(), "second0");
    EXPECT_EQ(Description::register_from_id(927).name(), "second1");
    // Id 928 is one past the two new rows, so it is accepted and still shows the third row of the
    // first declaration.
    EXPECT_EQ(Description::register_from_id(928).name(), "first2");
    expect_out_of_range(929);
    expect_out_of_range(930);
    // Constructing a Register directly skips the range check of register_from_id, so the old row
    // can still be read.
    EXPECT_EQ(Register(930).name(), "first4");

    Description::declare_custom_registers({});
    EXPECT_EQ(CustomArchitecture::declared_register_last_id, 926u);
    EXPECT_EQ(Register(926).name(), "second0");
}

TEST_F(CustomRegisters, SizeInBytesRoundsUp) {
    // Widths that are not whole bytes take one more: 20 bits need 3 bytes and 9 need 2, while 0
    // stays 0.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> bits_to_bytes{{80, 10}, {20, 3}, {1, 1},
                                                                             {64, 8},  {0, 0},  {9, 2}};
    std::vector<RegisterInfo> rows;
    for (auto [bits, bytes] : bits_to_bytes) rows.push_back({"r", bits, nullptr, C::general_purpose});
    Description::declare_custom_registers(rows);
    for (std::size_t i = 0; i < bits_to_bytes.size(); ++i) {
        EXPECT_EQ(Register(926 + i).size_bytes(), bits_to_bytes[i].second) << bits_to_bytes[i].first << " bits";
    }
}

TEST_F(CustomRegisters, ARegisterMissingFromItsTreeIsItsOwnBase) {
    // The caller names a tree that does not hold the declared register.
    const RegisterTree& foreign = *desc::Amd64::rax.tree();
    Description::declare_custom_registers({{"orphan", 32, &foreign, C::general_purpose}});
    Register orphan = Description::register_from_id(926);
    EXPECT_EQ(orphan.node(), nullptr);
    // Having a tree but no node in it means it is not reported as a base, yet base_register falls
    // back to the register itself.
    EXPECT_FALSE(orphan.is_base_register());
    EXPECT_EQ(orphan.base_register(), std::make_pair(orphan, std::uint64_t{0}));
}

TEST(RegisterHandle, ComparesAndOrdersByIdWhateverItsOrigin) {
    // Ids compare as numbers; as text, 10 would come before 2.
    EXPECT_LT(Register(2), Register(10));
    EXPECT_EQ(Description::register_from_id(0), desc::Amd64::rax);
    EXPECT_NE(Register(1), desc::Amd64::rax);
    EXPECT_EQ(std::hash<Register>{}(Register(42)), std::hash<std::uint64_t>{}(42));
}

}  // namespace
}  // namespace tormo::arch
