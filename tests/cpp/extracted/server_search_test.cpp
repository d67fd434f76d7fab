/*
 * Checks the wire layout and the equality rules of the server and search values. The layout tests
 * set a value against bytes written out field by field, with defaults beside filled values so that
 * both sizes and field order are fixed. The equality tests matter because the types differ: a log
 * compares all of its fields, a criterion just those its type uses, and a search_item or
 * scenario_item a single key.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "extracted/search.h"
#include "extracted/server.h"
#include "tests/cpp/extracted/equality_cases.h"
#include "tests/cpp/extracted/golden.h"
#include "tests/cpp/util/wire_bytes.h"

namespace tormo::test {
namespace {

using namespace tormo::extracted;
using level = engine::log::level_type;

TEST(ServerValues, GoldenBytes) {
    server_summary summary;
    summary.project = "p";
    summary.trace_path = "/t";
    summary.version = "2.0";
    summary.extra_flag = 0x5C;
    summary.server_mode = server_summary::ServerMode::Trace;
    summary.server_arch = server_summary::ServerArch::AArch64;
    // line_size is one more than width * bpp, 0x0280 * 4 = 0x0A00, so the bytes show that the
    // stored value is written and not one worked out from the other fields.
    const framebuffer screen{.width = 0x0280,
                             .height = 0x01E0,
                             .bpp = 4,
                             .line_size = 0x0A01,
                             .total_size = 0x12C000,
                             .address = PhysicalAddress(0xFD000000)};
    // The empty sizes add up from the fields. A summary has three string counts, a byte and two
    // 32-bit enums: 24 + 1 + 8 = 33. A framebuffer has four 32-bit numbers, a byte and a 9-byte
    // physical address: 26. An empty log is not all zeros, because its default execution point
    // carries 2^64 - 1. A point made from two numbers gets the name "Execution run", which is
    // written as well.
    run({
        golden("empty server_summary: 33 bytes", server_summary{}, Bytes().zeros(33)),
        golden("server_summary", summary, Bytes().str("p").str("/t").str("2.0").u8(0x5C).u32(1).u32(2)),
        golden("empty framebuffer: 26 bytes", framebuffer{}, Bytes().zeros(26)),
        golden("framebuffer", screen,
               Bytes().u32(0x0280).u32(0x01E0).u8(4).u32(0x0A01).u32(0x12C000).then(physical_address(1, 0xFD000000))),
        golden("empty log: 29 bytes", log{}, Bytes().zeros(8).u8(0).zeros(8).hex("ff ff ff ff ff ff ff ff").zeros(4)),
        golden("log", log{"boot", level::warning, execution_point("r", 3, -2)},
               Bytes().str("boot").u8(3).str("r").u64(3).i32(-2)),
        golden("list of logs", std::vector<log>{{"a", level::error, {}}, {"", level::general, execution_point(1, 2)}},
               Bytes()
                   .u64(2)
                   .str("a")
                   .u8(2)
                   .str("")
                   .u64(~std::uint64_t{0})
                   .i32(0)
                   .str("")
                   .u8(1)
                   .str("Execution run")
                   .u64(1)
                   .i32(2)),
    });
}

TEST(ServerValues, LogsCompareEveryFieldAndKeepLevelsAsSent) {
    const log entry{"m", level::error, execution_point(1, 2)};
    EXPECT_EQ(entry, log(entry));
    EXPECT_NE(entry, (log{"n", level::error, execution_point(1, 2)}));
    EXPECT_NE(entry, (log{"m", level::warning, execution_point(1, 2)}));
    EXPECT_NE(entry, (log{"m", level::error, execution_point(1, 3)}));

    // Level 7 has to survive decoding unchanged rather than be rejected or replaced by a known
    // level.
    const auto odd = decode<log>(Bytes().str("").u8(7).str("").u64(0).i32(0));
    EXPECT_EQ(static_cast<std::uint8_t>(odd.type), 7);
}

TEST(SearchValues, GoldenBytes) {
    criterion symbol_criterion;
    symbol_criterion.type = criterion_type::symbol;
    symbol_criterion.effect = criterion_effect::invert_match;
    symbol_criterion.pattern = "main";
    symbol_criterion.accuracy = criterion_accuracy::regexp;
    symbol_criterion.case_sensitive = true;
    symbol_criterion.address = 0x1234;
    criterion address_criterion;
    address_criterion.type = criterion_type::address;
    address_criterion.address = 0x401000;
    // The four leading bytes are type, effect, accuracy and case sensitivity: symbol 0,
    // invert_match 1, regexp 2, true 1. The fixed-size fields come first and the pattern last, and
    // the address is written although a symbol criterion does not use it.
    const Bytes symbol_bytes = Bytes().hex("00 01 02 01").u64(0x1234).str("main");
    const Bytes address_bytes = Bytes().hex("02 00 00 00").u64(0x401000).str("");

    search_request limited({symbol_criterion, address_criterion}, false);
    limited.max_results = 0x0A0B0C0D;
    limited.max_sequences = 0x1122334455;
    // Both flags default to true, so they are cleared here to show that each has its own byte:
    // need_all before the criteria, extra_flag after them.
    search_request unflagged;
    unflagged.extra_flag = false;
    unflagged.need_all = false;
    // An empty request takes 1 + 8 + 1 + 4 + 8 = 22 bytes. In the search_result the range's last
    // constructor argument, -1, is written before the 12 that precedes it in the call, so wire
    // order and argument order differ.
    run({
        golden("default search_item: 24 bytes", search_item{}, Bytes().u64(~std::uint64_t{0}).u64(0).u64(0)),
        golden("search_item", search_item{1, 2, 3}, Bytes().u64(1).u64(2).u64(3)),
        golden("empty search_result: 36 bytes", search_result{}, Bytes().zeros(36)),
        golden("search_result", search_result{{{5, 6, 7}, {8, 9, 10}}, execution_range("run", 11, 12, -1)},
               Bytes().u64(2).u64(5).u64(6).u64(7).u64(8).u64(9).u64(10).str("run").u64(11).i32(-1).u64(12)),
        golden("empty criterion: 20 bytes", criterion{}, Bytes().zeros(20)),
        golden("symbol criterion: pattern last", symbol_criterion, symbol_bytes),
        golden("address criterion still writes every field", address_criterion, address_bytes),
        golden("empty search_request: 22 bytes", search_request{}, Bytes().u8(1).zeros(8).u8(1).zeros(12)),
        golden("search_request with flags cleared", unflagged, Bytes().u8(0).zeros(8).u8(0).zeros(12)),
        golden("search_request from one criterion", search_request(address_criterion),
               Bytes().u8(1).u64(1).then(address_bytes).u8(1).u32(0).u64(0)),
        golden("search_request with limits", limited,
               Bytes().u8(0).u64(2).then(symbol_bytes).then(address_bytes).u8(1).u32(0x0A0B0C0D).u64(0x1122334455)),
    });
}

TEST(SearchValues, ConstructorsSetTheFlagAndNoLimits) {
    const search_request plain;
    EXPECT_TRUE(plain.need_all);
    EXPECT_TRUE(plain.extra_flag);
    EXPECT_TRUE(plain.criteria.empty());
    // The second argument sets need_all; extra_flag stays true whatever is passed, and both limits
    // stay 0.
    const search_request any({criterion{}, criterion{}}, false);
    EXPECT_FALSE(any.need_all);
    EXPECT_TRUE(any.extra_flag);
    EXPECT_EQ(any.criteria.size(), 2u);
    EXPECT_EQ(any.max_results, 0u);
    EXPECT_EQ(any.max_sequences, 0u);
    const search_request one(criterion{});
    EXPECT_TRUE(one.need_all);
    EXPECT_TRUE(one.extra_flag);
    EXPECT_EQ(one.criteria.size(), 1u);
}

// Each type has its own set of fields that count: the address for type 2, and the pattern,
// accuracy and case sensitivity for type 1. Type and effect must match as well.
TEST(SearchValues, CriteriaCompareWhatTheirTypeGivesAMeaningTo) {
    // Takes the type as a number so that a value outside the ones used here, 3, can be made too.
    auto make = [](std::uint8_t type, const std::string& pattern, std::uint64_t address) {
        criterion c;
        c.type = static_cast<criterion_type>(type);
        c.pattern = pattern;
        c.address = address;
        return c;
    };
    criterion inverted = make(0, "a", 0);
    inverted.effect = criterion_effect::invert_match;
    criterion sensitive = make(1, "a", 0);
    sensitive.case_sensitive = true;
    criterion contains = make(1, "a", 0);
    contains.accuracy = criterion_accuracy::contains;
    // Differs from make(2, "", 9) in accuracy and case sensitivity alone, which an address
    // criterion must ignore.
    criterion address_exact = make(2, "", 9);
    address_exact.accuracy = criterion_accuracy::regexp;
    address_exact.case_sensitive = true;

    expect_equality<criterion>({
        {"address: patterns ignored", make(2, "x", 9), make(2, "y", 9), true},
        {"address: accuracy and case ignored", make(2, "", 9), address_exact, true},
        {"address: other addresses", make(2, "x", 9), make(2, "x", 10), false},
        {"symbol: addresses ignored", make(0, "a", 1), make(0, "a", 2), true},
        {"symbol: other patterns", make(0, "a", 1), make(0, "b", 1), false},
        {"binary: case sensitivity counts", make(1, "a", 0), sensitive, false},
        {"binary: accuracy counts", make(1, "a", 0), contains, false},
        {"other effects", make(0, "a", 0), inverted, false},
        {"other types", make(0, "a", 0), make(1, "a", 0), false},
        {"unknown type is not equal to its copy", make(3, "a", 0), make(3, "a", 0), false},
    });
    // Equality is not reflexive for an unknown type: even the same object compares unequal, so
    // code that searches a list with == will not find such a criterion.
    const criterion unknown = make(3, "", 0);
    EXPECT_FALSE(unknown == unknown);
}

TEST(SearchValues, ItemsAndScenarioEventsCompareByTheirKeyAlone) {
    EXPECT_EQ((search_item{1, 2, 3}), (search_item{1, 4, 5}));
    EXPECT_NE((search_item{1, 2, 3}), (search_item{2, 2, 3}));
    // The default id is 2^64 - 1 and not 0, so a default item differs from one for transition 0.
    EXPECT_EQ(search_item{}.transition_id, ~std::uint64_t{0});

    // The key is the second member, 7: the point, the third number and the text all differ in the
    // next line and the items are still equal.
    const scenario_item first{execution_point(1, 2), 7, 100, "a"};
    EXPECT_EQ(first, (scenario_item{execution_point(), 7, 200, "b"}));
    EXPECT_NE(first, (scenario_item{execution_point(1, 2), 8, 100, "a"}));
    EXPECT_FALSE(scenario_item{}.validation_point.valid());
}

}  // namespace
}  // namespace tormo::test
