/*
 * Checks the MSR description from a golden list of id, name and number. The list feeds the shared
 * row checks, the round trip between registers and numbers, and the set of numbers that must be
 * accepted when all others nearby are refused. Separate tests repeat selected entries by hand,
 * check the register banks against a formula, build small maps directly to test duplicates, and
 * load a probe library that does a lookup during its own initialisation.
 */
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "arch/msr.h"
#include "tests/cpp/arch/golden_rows.h"

namespace tormo::arch {
namespace {

using C = Register::Category;
using desc::Msr;

// Holds only what differs between MSRs; GoldenRows adds the width, category and tree place that
// they share.
struct MsrGolden {
    std::uint64_t id;
    const char* name;
    unsigned int number;
};

// Names follow the wire enumeration's regName texts, ordinal by ordinal; numbers are the
// architectural MSR numbers.
const MsrGolden msr_rows[] = {
    {317, "tsc", 0x10},
    {318, "tsc_adjust", 0x3B},
    {319, "tsc_aux", 0xC0000103},
    {320, "tsc_deadline", 0x6E0},
    {321, "mperf", 0xE7},
    {322, "aperf", 0xE8},
    {323, "tr12", 0xE},
    {324, "misc_ctl", 0x119},
    {325, "misc_enable", 0x1A0},
    {326, "misc_feat_ctl", 0x1A4},
    {327, "efer", 0xC0000080},
    {328, "platform_info", 0xCE},
    {329, "misc_features", 0x140},
    {330, "sep_sel", 0x174},
    {331, "sep_rsp", 0x175},
    {332, "sep_rip", 0x176},
    {333, "star", 0xC0000081},
    {334, "lstar", 0xC0000082},
    {335, "cstar", 0xC0000083},
    {336, "fmask", 0xC0000084},
    {337, "fs_base", 0xC0000100},
    {338, "gs_base", 0xC0000101},
    {339, "kernel_gs_base", 0xC0000102},
    {340, "pat", 0x277},
    {341, "mtrr_cap", 0xFE},
    {342, "mtrr_def_type", 0x2FF},
    {343, "mtrr_fix_64k_00000", 0x250},
    {344, "mtrr_fix_16k_80000", 0x258},
    {345, "mtrr_fix_16k_a0000", 0x259},
    {346, "mtrr_fix_4k_c0000", 0x268},
    {347, "mtrr_fix_4k_c8000", 0x269},
    {348, "mtrr_fix_4k_d0000", 0x26A},
    {349, "mtrr_fix_4k_d8000", 0x26B},
    {350, "mtrr_fix_4k_e0000", 0x26C},
    {351, "mtrr_fix_4k_e8000", 0x26D},
    {352, "mtrr_fix_4k_f0000", 0x26E},
    {353, "mtrr_fix_4k_f8000", 0x26F},
    {354, "mtrr_phys_base_0", 0x200},
    {355, "mtrr_phys_base_1", 0x202},
    {356, "mtrr_phys_base_2", 0x204},
    {357, "mtrr_phys_base_3", 0x206},
    {358, "mtrr_phys_base_4", 0x208},
    {359, "mtrr_phys_base_5", 0x20A},
    {360, "mtrr_phys_base_6", 0x20C},
    {361, "mtrr_phys_base_7", 0x20E},
    {362, "mtrr_phys_base_8", 0x210},
    {363, "mtrr_phys_base_9", 0x212},
    {364, "mtrr_phys_mask_0", 0x201},
    {365, "mtrr_phys_mask_1", 0x203},
    {366, "mtrr_phys_mask_2", 0x205},
    {367, "mtrr_phys_mask_3", 0x207},
    {368, "mtrr_phys_mask_4", 0x209},
    {369, "mtrr_phys_mask_5", 0x20B},
    {370, "mtrr_phys_mask_6", 0x20D},
    {371, "mtrr_phys_mask_7", 0x20F},
    {372, "mtrr_phys_mask_8", 0x211},
    {373, "mtrr_phys_mask_9", 0x213},
    {374, "smrr_phys_base", 0x1F2},
    {375, "smrr_phys_mask", 0x1F3},
    {376, "mc_address", 0x0},
    {377, "mc_type", 0x1},
    {378, "mcg_contain", 0x178},
    {379, "mcg_cap", 0x179},
    {380, "mcg_status", 0x17A},
    {381, "mcg_ctl", 0x17B},
    {382, "mcg_ext_ctl", 0x4D0},
    {383, "mc_ctl2_0", 0x280},
    {384, "mc_ctl2_1", 0x281},
    {385, "mc_ctl2_2", 0x282},
    {386, "mc_ctl2_3", 0x283},
    {387, "mc_ctl2_4", 0x284},
    {388, "mc_ctl2_5", 0x285},
    {389, "mc_ctl2_6", 0x286},
    {390, "mc_ctl2_7", 0x287},
    {391, "mc_ctl2_8", 0x288},
    {392, "mc_ctl2_9", 0x289},
    {393, "mc_ctl2_10", 0x28A},
    {394, "mc_ctl2_11", 0x28B},
    {395, "mc_ctl2_12", 0x28C},
    {396, "mc_ctl2_13", 0x28D},
    {397, "mc_ctl2_14", 0x28E},
    {398, "mc_ctl2_15", 0x28F},
    {399, "mc_ctl2_16", 0x290},
    {400, "mc_ctl2_17", 0x291},
    {401, "mc_ctl2_18", 0x292},
    {402, "mc_ctl2_19", 0x293},
    {403, "mc_ctl2_20", 0x294},
    {404, "mc_ctl2_21", 0x295},
    {405, "mc_ctl2_22", 0x296},
    {406, "mc_ctl2_23", 0x297},
    {407, "mc_ctl2_24", 0x298},
    {408, "mc_ctl2_25", 0x299},
    {409, "mc_ctl2_26", 0x29A},
    {410, "mc_ctl2_27", 0x29B},
    {411, "mc_ctl2_28", 0x29C},
    {412, "mc_ctl2_29", 0x29D},
    {413, "mc_ctl2_30", 0x29E},
    {414, "mc_ctl2_31", 0x29F},
    {415, "mc_ctl_0", 0x400},
    {416, "mc_ctl_1", 0x404},
    {417, "mc_ctl_2", 0x408},
    {418, "mc_ctl_3", 0x40C},
    {419, "mc_ctl_4", 0x410},
    {420, "mc_ctl_5", 0x414},
    {421, "mc_ctl_6", 0x418},
    {422, "mc_ctl_7", 0x41C},
    {423, "mc_ctl_8", 0x420},
    {424, "mc_ctl_9", 0x424},
    {425, "mc_ctl_10", 0x428},
    {426, "mc_ctl_11", 0x42C},
    {427, "mc_ctl_12", 0x430},
    {428, "mc_ctl_13", 0x434},
    {429, "mc_ctl_14", 0x438},
    {430, "mc_ctl_15", 0x43C},
    {431, "mc_ctl_16", 0x440},
    {432, "mc_ctl_17", 0x444},
    {433, "mc_ctl_18", 0x448},
    {434, "mc_ctl_19", 0x44C},
    {435, "mc_ctl_20", 0x450},
    {436, "mc_ctl_21", 0x454},
    {437, "mc_ctl_22", 0x458},
    {438, "mc_ctl_23", 0x45C},
    {439, "mc_ctl_24", 0x460},
    {440, "mc_ctl_25", 0x464},
    {441, "mc_ctl_26", 0x468},
    {442, "mc_ctl_27", 0x46C},
    {443, "mc_ctl_28", 0x470},
    {444, "mc_status_0", 0x401},
    {445, "mc_status_1", 0x405},
    {446, "mc_status_2", 0x409},
    {447, "mc_status_3", 0x40D},
    {448, "mc_status_4", 0x411},
    {449, "mc_status_5", 0x415},
    {450, "mc_status_6", 0x419},
    {451, "mc_status_7", 0x41D},
    {452, "mc_status_8", 0x421},
    {453, "mc_status_9", 0x425},
    {454, "mc_status_10", 0x429},
    {455, "mc_status_11", 0x42D},
    {456, "mc_status_12", 0x431},
    {457, "mc_status_13", 0x435},
    {458, "mc_status_14", 0x439},
    {459, "mc_status_15", 0x43D},
    {460, "mc_status_16", 0x441},
    {461, "mc_status_17", 0x445},
    {462, "mc_status_18", 0x449},
    {463, "mc_status_19", 0x44D},
    {464, "mc_status_20", 0x451},
    {465, "mc_status_21", 0x455},
    {466, "mc_status_22", 0x459},
    {467, "mc_status_23", 0x45D},
    {468, "mc_status_24", 0x461},
    {469, "mc_status_25", 0x465},
    {470, "mc_status_26", 0x469},
    {471, "mc_status_27", 0x46D},
    {472, "mc_status_28", 0x471},
    {473, "mc_addr_0", 0x402},
    {474, "mc_addr_1", 0x406},
    {475, "mc_addr_2", 0x40A},
    {476, "mc_addr_3", 0x40E},
    {477, "mc_addr_4", 0x412},
    {478, "mc_addr_5", 0x416},
    {479, "mc_addr_6", 0x41A},
    {480, "mc_addr_7", 0x41E},
    {481, "mc_addr_8", 0x422},
    {482, "mc_addr_9", 0x426},
    {483, "mc_addr_10", 0x42A},
    {484, "mc_addr_11", 0x42E},
    {485, "mc_addr_12", 0x432},
    {486, "mc_addr_13", 0x436},
    {487, "mc_addr_14", 0x43A},
    {488, "mc_addr_15", 0x43E},
    {489, "mc_addr_16", 0x442},
    {490, "mc_addr_17", 0x446},
    {491, "mc_addr_18", 0x44A},
    {492, "mc_addr_19", 0x44E},
    {493, "mc_addr_20", 0x452},
    {494, "mc_addr_21", 0x456},
    {495, "mc_addr_22", 0x45A},
    {496, "mc_addr_23", 0x45E},
    {497, "mc_addr_24", 0x462},
    {498, "mc_addr_25", 0x466},
    {499, "mc_addr_26", 0x46A},
    {500, "mc_addr_27", 0x46E},
    {501, "mc_addr_28", 0x472},
    {502, "mc_misc_0", 0x403},
    {503, "mc_misc_1", 0x407},
    {504, "mc_misc_2", 0x40B},
    {505, "mc_misc_3", 0x40F},
    {506, "mc_misc_4", 0x413},
    {507, "mc_misc_5", 0x417},
    {508, "mc_misc_6", 0x41B},
    {509, "mc_misc_7", 0x41F},
    {510, "mc_misc_8", 0x423},
    {511, "mc_misc_9", 0x427},
    {512, "mc_misc_10", 0x42B},
    {513, "mc_misc_11", 0x42F},
    {514, "mc_misc_12", 0x433},
    {515, "mc_misc_13", 0x437},
    {516, "mc_misc_14", 0x43B},
    {517, "mc_misc_15", 0x43F},
    {518, "mc_misc_16", 0x443},
    {519, "mc_misc_17", 0x447},
    {520, "mc_misc_18", 0x44B},
    {521, "mc_misc_19", 0x44F},
    {522, "mc_misc_20", 0x453},
    {523, "mc_misc_21", 0x457},
    {524, "mc_misc_22", 0x45B},
    {525, "mc_misc_23", 0x45F},
    {526, "mc_misc_24", 0x463},
    {527, "mc_misc_25", 0x467},
    {528, "mc_misc_26", 0x46B},
    {529, "mc_misc_27", 0x46F},
    {530, "mc_misc_28", 0x473},
    {531, "mcg_rax", 0x180},
    {532, "mcg_rbx", 0x181},
    {533, "mcg_rcx", 0x182},
    {534, "mcg_rdx", 0x183},
    {535, "mcg_rsi", 0x184},
    {536, "mcg_rdi", 0x185},
    {537, "mcg_rbp", 0x186},
    {538, "mcg_rsp", 0x187},
    {539, "mcg_rflags", 0x188},
    {540, "mcg_rip", 0x189},
    {541, "mcg_misc", 0x18A},
    {542, "mcg_res1", 0x18B},
    {543, "mcg_res2", 0x18C},
    {544, "mcg_res3", 0x18D},
    {545, "mcg_res4", 0x18E},
    {546, "mcg_res5", 0x18F},
    {547, "mcg_r8", 0x190},
    {548, "mcg_r9", 0x191},
    {549, "mcg_r10", 0x192},
    {550, "mcg_r11", 0x193},
    {551, "mcg_r12", 0x194},
    {552, "mcg_r13", 0x195},
    {553, "mcg_r14", 0x196},
    {554, "mcg_r15", 0x197},
    {555, "perf_status", 0x198},
    {556, "perf_ctl", 0x199},
    {557, "clock_modulation", 0x19A},
    {558, "therm_interrupt", 0x19B},
    {559, "therm_status", 0x19C},
    {560, "therm2_ctl", 0x19D},
    {561, "apic_base", 0x1B},
    {562, "bndcfgs", 0xD90},
    {563, "xss", 0xDA0},
    {564, "smbase", 0x9E},
    {565, "pmc_0", 0xC1},
    {566, "pmc_1", 0xC2},
    {567, "pmc_2", 0xC3},
    {568, "pmc_3", 0xC4},
    {569, "pmc_4", 0xC5},
    {570, "pmc_5", 0xC6},
    {571, "pmc_6", 0xC7},
    {572, "pmc_7", 0xC8},
};

TEST(MsrDescription, GoldenRows) {
    // Ids 317 to 572 make 256 rows, so a row dropped from the list fails here instead of silently
    // going unchecked.
    ASSERT_EQ(std::size(msr_rows), 256u);
    std::vector<golden::GoldenRow> rows;
    // Each MSR is 64 bits wide and belongs to no tree, so the shared check also expects it to be
    // its own base register at offset 0.
    for (const MsrGolden& row : msr_rows) rows.push_back({row.id, row.name, 64, C::msr_register, golden::no_tree, 0});
    golden::expect_golden_rows(rows);
}

TEST(MsrNumberMap, EveryRegisterRoundTripsThroughItsNumber) {
    for (const MsrGolden& row : msr_rows) {
        SCOPED_TRACE(row.name);
        // Both directions are checked against the list, not against each other, so two errors that
        // cancel out in a round trip would still show.
        EXPECT_EQ(Msr::id_to_register(row.number), Register(row.id));
        EXPECT_EQ(Msr::register_to_id(Register(row.id)), row.number);
    }
    // The loop cannot see an extra entry in the map; the size can.
    EXPECT_EQ(Msr::msr_id_to_register_map_().size(), 256u);
}

// Runs one lookup that must throw out_of_range with exactly this text. The message matters because
// standard containers throw the same type with other texts. An exception of another type is not
// caught here and leaves the helper, ending the calling test.
void expect_invalid_key(const std::function<void()>& lookup, const std::string& what) {
    try {
        lookup();
        // ADD_FAILURE records the failure without throwing, so the catch below is not entered and
        // a calling loop goes on to its next key.
        ADD_FAILURE() << what << " accepted";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "bimap<>: invalid key") << what;
    }
}

// Every number around the ones in use, below 0x1000 and in the 0xC0000000 block, is
// refused unless the table lists it.
TEST(MsrNumberMap, NumbersWithoutARegisterAreRefused) {
    // Filled from the golden list and not from the map under test, so an entry wrongly present in
    // the map is still tried and reported.
    std::set<unsigned int> known;
    for (const MsrGolden& row : msr_rows) known.insert(row.number);
    // Two values far from both blocks: all bits set, and the top bit alone.
    std::vector<unsigned int> numbers = {0xFFFFFFFFu, 0x80000000u};
    // The largest number listed below this limit is 0xDA0.
    for (unsigned int n = 0; n < 0x1000; ++n) numbers.push_back(n);
    // The high block is listed only up to 0xC0000103, so the scan also covers the numbers that
    // follow it.
    for (unsigned int n = 0xC0000000u; n < 0xC0000200u; ++n) numbers.push_back(n);
    int refused = 0;
    for (unsigned int n : numbers) {
        if (known.contains(n)) continue;
        // The lambda takes n by value, and its result is dropped because only the exception
        // counts.
        expect_invalid_key([n] { Msr::id_to_register(n); }, "number " + std::to_string(n));
        ++refused;
    }
    // Keeps the test from passing without a single lookup. The scan holds 2 + 4096 + 512 = 4610
    // numbers, of which 256 are listed, which leaves 4354 to refuse.
    EXPECT_GT(refused, 0);
    // Each of these follows directly after a run of listed numbers: 0x1, 0x473, 0xC8 and 0x29F. If
    // one were added to the list by mistake, the loop above would skip it without a word.
    for (unsigned int n : {0x2u, 0x474u, 0xC9u, 0x2A0u}) EXPECT_FALSE(known.contains(n)) << n;
}

TEST(MsrNumberMap, RegistersOutsideTheDescriptionAreRefused) {
    // First and last ids of the neighbouring descriptions, and custom ids.
    for (std::uint64_t id : {0, 140, 316, 573, 594, 595, 925, 926, 1181}) {
        // The MSR ids run from 317 to 572, so 316 and 573 catch a range check that is off by one
        // at either end.
        expect_invalid_key([id] { Msr::register_to_id(Register(id)); }, "register " + std::to_string(id));
    }
}

// Does not read the golden list, so a wrong edit there cannot also change what is expected here.
TEST(MsrNumberMap, KnownNumbers) {
    struct Case {
        unsigned int number;
        std::uint64_t id;
        const char* name;
    };
    // Number 0 is a real key, so a lookup must not treat it as missing. The variable-range MTRRs
    // alternate base and mask: 0x212 is base 9 with id 363, while the next number, 0x213, is mask
    // 9 with id 373.
    const Case cases[] = {
        {0x10, 317, "tsc"},
        {0xC0000080, 327, "efer"},
        {0x1B, 561, "apic_base"},
        {0x0, 376, "mc_address"},
        {0x1, 377, "mc_type"},
        {0x201, 364, "mtrr_phys_mask_0"},
        {0x213, 373, "mtrr_phys_mask_9"},
        {0x212, 363, "mtrr_phys_base_9"},
        {0x473, 530, "mc_misc_28"},
        {0x29F, 414, "mc_ctl2_31"},
        {0xC8, 572, "pmc_7"},
        {0x19D, 560, "therm2_ctl"},
        {0x180, 531, "mcg_rax"},
        {0xC0000103, 319, "tsc_aux"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Msr::id_to_register(c.number).id(), c.id) << c.name;
        EXPECT_EQ(Msr::id_to_register(c.number).name(), c.name);
    }
    // These go the other way, from a named constant to its number, and so tie the constants to the
    // map as well as to the table.
    EXPECT_EQ(Msr::register_to_id(Msr::tsc_aux), 0xC0000103u);
    EXPECT_EQ(Msr::register_to_id(Msr::kernel_gs_base), 0xC0000102u);
    EXPECT_EQ(Msr::smbase.name(), "smbase");
    EXPECT_EQ(Msr::mtrr_fix_4k_c0000.id(), 346u);
}

// Bank element i is register first id + i, named prefix + i, with the bank's number formula.
TEST(MsrDescription, Banks) {
    // One array of registers whose ids and numbers both grow evenly: ids by 1, numbers by step.
    struct Bank {
        std::span<const Register> registers;
        std::size_t size;
        std::uint64_t first_id;
        const char* prefix;
        unsigned int first_number;
        unsigned int step;
    };
    // Ids are contiguous inside a bank, but numbers need not be. The four machine-check banks
    // share one block of numbers with a step of 4, so mc_status element 2 is 0x401 + 4 * 2 = 0x409
    // and has id 444 + 2 = 446.
    const Bank banks[] = {
        {Msr::mtrr_phys_base, 10, 354, "mtrr_phys_base_", 0x200, 2},
        {Msr::mtrr_phys_mask, 10, 364, "mtrr_phys_mask_", 0x201, 2},
        {Msr::mc_ctl2, 32, 383, "mc_ctl2_", 0x280, 1},
        {Msr::mc_ctl, 29, 415, "mc_ctl_", 0x400, 4},
        {Msr::mc_status, 29, 444, "mc_status_", 0x401, 4},
        {Msr::mc_addr, 29, 473, "mc_addr_", 0x402, 4},
        {Msr::mc_misc, 29, 502, "mc_misc_", 0x403, 4},
        {Msr::pmc, 8, 565, "pmc_", 0xC1, 1},
    };
    for (const Bank& bank : banks) {
        // Checked before the loop, which indexes up to the expected size; a shorter bank would be
        // read past its end. A failure here also skips the remaining banks.
        ASSERT_EQ(bank.registers.size(), bank.size) << bank.prefix;
        for (std::size_t i = 0; i < bank.size; ++i) {
            Register r = bank.registers[i];
            // The last pmc element, i = 7, must have id 565 + 7 = 572, the name pmc_7 and number
            // 0xC1 + 7 = 0xC8.
            EXPECT_EQ(r.id(), bank.first_id + i);
            EXPECT_EQ(r.name(), bank.prefix + std::to_string(i));
            EXPECT_EQ(Msr::register_to_id(r), bank.first_number + bank.step * i) << r.name();
        }
    }
}

// The bimap would silently keep one of two pairs sharing a number; the builder must refuse.
TEST(MsrNumberMap, RepeatedNumberIsRefusedWhenTheMapIsBuilt) {
    // The control case: distinct numbers build a map of two, so the throw below comes from the
    // repeat and not from the other arguments.
    const desc::MsrRow unique[] = {{"a", 0x10}, {"b", 0x11}};
    EXPECT_EQ(desc::make_msr_number_map(1000, unique).size(), 2u);
    // The equal numbers are not neighbours, so comparing each row only with the one before it
    // would not find them.
    const desc::MsrRow repeated[] = {{"a", 0x10}, {"b", 0x11}, {"c", 0x10}};
    EXPECT_THROW(desc::make_msr_number_map(1000, repeated), std::logic_error);
}

// A library whose own static initialiser looks a number up while it loads must find the
// map whole, whatever order its translation units initialise in.
TEST(MsrNumberMap, UsableFromAnotherLibrarysStaticInitialiser) {
    // RTLD_NOW resolves the library's symbols during the load, so an undefined one makes dlopen
    // fail here and not in a later call. The static initialisers have run by the time dlopen
    // returns.
    void* handle = dlopen(TORMO_MSR_LOAD_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    // dlsym gives an untyped pointer; the cast must match the signature of the extern "C"
    // function, since nothing checks it.
    auto probe = reinterpret_cast<const char* (*)()>(dlsym(handle, "probe_msr_name"));
    ASSERT_NE(probe, nullptr) << dlerror();
    // The returned text belongs to a string inside the library, so it has to be read before
    // dlclose. The probe looked up 0xC0000080, which is efer.
    EXPECT_STREQ(probe(), "efer");
    EXPECT_EQ(dlclose(handle), 0);
}

}  // namespace
}  // namespace tormo::arch
