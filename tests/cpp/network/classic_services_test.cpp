// The classic services against the stand-in server: the bytes each call sends, one call
// per service checked against what the server logged and answered, and answers that do not
// hold their result whole.

#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "arch/register.h"
#include "extracted/server.h"
#include "capnp/client/src/client.h"
#include "capnp/client/src/services.h"
#include "tests/cpp/network/standin_process.h"
#include "util/errors.h"

namespace tormo::network {
namespace {

namespace svc = services;
using extracted::execution_point;
using extracted::execution_range;
using extracted::mini_sequence;
using extracted::PhysicalAddress;
using extracted::VirtualAddress;
using test::StandinProcess;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Facts of the stand-in's recording that the answers below follow from.
constexpr std::uint64_t transition_count = 3000;
// The 13 characters travel as an 8-byte count and then the bytes, which is why the expected
// payload of service 56863 begins with 0d and seven zero bytes.
constexpr const char* run_name = "Execution run";
// Transition t is instruction t % 4 of sequence t / 4.
execution_point point(std::uint64_t transition) { return {transition / 4, static_cast<std::int32_t>(transition % 4)}; }
// The expectations put transitions 2k and 2k + 1 on slot k % 64, the even one writing and the odd
// one reading. Transition 6 therefore writes slot 3 at 0x600018, and transition 128 is back at
// slot 0.
constexpr std::uint64_t data_page = 0x600000;           // mapped at physical 0x200000
// An offset into the page is the same on both sides, so the virtual and the physical form of a
// service can be checked against one expected answer: slot 2 is 0x600010 and also 0x200010.
constexpr std::uint64_t data_page_physical = 0x200000;  // slot n: 8 bytes at + 8 n
// Instructions are 4 bytes long, four to a block. Sequence 19 runs block 19 % 16 = 3 at 0x401030,
// and the last instruction of that block is at 0x40103c.
constexpr std::uint64_t code = 0x401000;                // sequence s runs block s % 16 at + 16 (s % 16)

// Every test gets a new server process and a new connection, so annotations, timeouts, taints or
// rules left by one test cannot reach another.
class ClassicServices : public ::testing::Test {
protected:
    // The log is emptied after connecting, so that whatever the connection itself sent is not
    // counted: the tests below look at the number of logged calls and at the first of them.
    void SetUp() override {
        client.connect("127.0.0.1", server.port());
        server.clear_requests();
    }

    // Declared before the client, so it is constructed first and destroyed last: the client goes
    // while its server still exists.
    StandinProcess server;
    CapnpClient client;
};

// The payloads that the wire format fixes byte for byte.
TEST_F(ClassicServices, PayloadBytes) {
    // The expected hex is what the server logged as the arguments of the call: lower case, two
    // digits a byte, without separators. The call text only labels a failure.
    struct Case {
        const char* call;
        std::function<void()> send;
        std::string hex;
    };
    // Integers go out little-endian at the width of the service's parameter, not of the argument
    // given, and a bool takes one byte. So 5 as a 64-bit value is 05 and seven zero bytes, and 30
    // after the bool is 1e and seven zero bytes. Adjacent literals join into one string, one
    // literal per field.
    const std::vector<Case> cases{
        {"50857 sends nothing", [&] { client.sync_send<svc::run_get_transition_count>(); }, ""},
        {"13969 (5)", [&] { client.sync_send<svc::server_set_service_timeout>(5); }, "0500000000000000"},
        {"1589 (7, true, 30)", [&] { client.sync_send<svc::string_get_history>(7, true, 30); },
         "0700000000000000"
         "01"
         "1e00000000000000"},
        // An int given for an std::int64_t is sign-extended.
        {"13969 (int -1)", [&] { client.sync_send<svc::server_set_service_timeout>(-1); }, "ffffffffffffffff"},
        // An std::uint64_t given for an std::int32_t keeps its low 32 bits.
        {"56863 (run, 3, 0x100000002)",
         [&] { client.sync_send<svc::run_get_instructions_range>(run_name, 3, std::uint64_t{0x100000002}); },
         "0d00000000000000"
         "457865637574696f6e2072756e"
         "0300000000000000"
         "02000000"},
        {"37554 sends nothing", [&] { client.sync_send<svc::taint_cancel_taint>(); }, ""},
    };
    // The log is cleared on each turn because exactly one logged call is expected below. A call
    // left over from the previous case would break that count and put the wrong arguments at index
    // 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        server.clear_requests();
        // Only std::runtime_error is taken as a refusal by the server. An exception of another
        // kind leaves the loop and fails the test.
        try {
            c.send();
        } catch (const std::runtime_error&) {
            // The server may refuse the arguments (string 7 does not exist): the bytes are
            // what is checked.
        }
        const auto calls = server.classic_calls();
        // An assertion rather than an expectation, because the next line reads element 0. When it
        // fails, the remaining cases are not run.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args, c.hex);
    }
}

// One call per classic service. The server names what it received by its own table, and
// its answer follows from the recording: a wrong number shows in the name, a wrong
// argument order or type in a refused call or a wrong answer, a wrong result type in the
// value read.
struct ServiceCase {
    // Compared with the name the server logged, so it has to match the server's table exactly; it
    // also labels the failures of the case.
    const char* name;  // the server's name of the service
    // Makes the call and checks its answer in one step. The client is passed in at that moment, so
    // a case holds no reference to a fixture and the list can be built anywhere.
    std::function<void(const CapnpClient&)> call_and_check;
    // Runs before the log is cleared, so calls made here are not mistaken for the call under test.
    // The default does nothing, and service_case relies on it by initialising only the first two
    // members.
    std::function<void(const CapnpClient&)> prepare = [](const CapnpClient&) {};
};

// S is named by the caller and Check is deduced. The check receives a callable already bound to S,
// so each case states its service once and cannot call another by mistake.
template <class S, class Check>
ServiceCase service_case(const char* name, Check check) {
    // The check is copied into the stored function, since the case outlives this call. The client
    // is captured by reference in the inner callable, which is valid only while the check runs.
    return {name, [check](const CapnpClient& client) {
                // Forwarding keeps the type and value category of each argument, so sync_send sees
                // what the case wrote. That is why the cases spell out std::uint64_t or
                // std::int32_t where they pin the argument type.
                check([&client](auto&&... args) { return client.sync_send<S>(std::forward<decltype(args)>(args)...); });
            }};
}

// The states check looks its marker up under this same register, so the taint started and the
// answer read must both use it.
const arch::Register rax = arch::Description::register_from_id(0);

// Marker "input" taints rax and slot 0 of the data page over transitions 100 to 200.
extracted::TaintBuilder taint_of_rax_and_slot_0() {
    // Returned by value, so a case can add markers to its own copy, as the one for
    // taint_start_taint does with "argv".
    extracted::TaintBuilder builder;
    builder.tainted_range = {100, 200};
    builder.propagation_direction = extracted::PropagationDirection::forward;
    // The slice is built with std::nullopt here and again in the states check, where it is the key
    // of the lookup and has to compare equal. Memory is given by physical address, so the changes
    // check expects 0x200000 and not 0x600000.
    builder.tainted_data["input"] = {{extracted::RegisterSlice{rax, std::nullopt}},
                                     {extracted::Range<std::uint64_t>{data_page_physical, data_page_physical + 8}}};
    return builder;
}

// The stand-in finishes a taint as soon as it starts.
ServiceCase after_a_taint(ServiceCase c) {
    // The server is reset before each case, so no taint survives from an earlier one and every
    // query needs its own start. The case was taken by value, and only its preparation is
    // replaced.
    c.prepare = [](const CapnpClient& client) { client.sync_send<svc::taint_start_taint>(taint_of_rax_and_slot_0()); };
    return c;
}

// Sets the type and leaves the other fields at their defaults; a case that needs a narrower query,
// such as a range of states, sets it on the returned object.
extracted::TaintQuery taint_query(extracted::TaintQuery::Type type) {
    extracted::TaintQuery query;
    query.type = type;
    return query;
}

// Builds the list without sending anything; calls happen when a case is run. An ASSERT inside a
// check only leaves that lambda, so the caller goes on to compare the logged name and to run the
// next case.
std::vector<ServiceCase> service_cases() {
    // The checks that need this helper capture it by copy, because they are run after this
    // function has returned.
    const auto slot = [](unsigned n) { return data_page + 8 * n; };
    // clang-format off: each case its service, then the check of its answer.
    return {
        // Run.
        service_case<svc::run_get_transition_count>("run_get_transition_count", [](auto send) {
            EXPECT_EQ(send(), transition_count);
        }),
        service_case<svc::run_get_execution_point_by_tsc>("run_get_execution_point_by_tsc", [](auto send) {
            // The timestamp of transition t is 1000000 + 10 t, so 1001230 is transition 123, which
            // is instruction 3 of sequence 30.
            EXPECT_EQ(send(std::uint64_t{1000000 + 10 * 123}), point(123));
        }),
        service_case<svc::run_get_sequence_range>("run_get_sequence_range", [](auto send) {
            // The range is a first sequence and a count, not a first and a last: (5, 2) gives
            // sequences 5 and 6.
            const auto sequences = send(execution_range(5, 2));
            ASSERT_EQ(sequences.size(), 2u);
            EXPECT_EQ(sequences[0].index, 5u);
            EXPECT_EQ(sequences[1].index, 6u);
            EXPECT_EQ(sequences[1].sequence.address.offset, code + 16 * 6);
            EXPECT_EQ(sequences[1].symbol_location.symbol.name, "parse_input");
        }),
        service_case<svc::run_get_instructions_range>("run_get_instructions_range", [](auto send) {
            // The two numbers are a first sequence and a count, as in the range above: 3 and 2
            // give sequences 3 and 4, with four instructions in each.
            const auto sequences = send(run_name, std::uint64_t{3}, std::int32_t{2});
            ASSERT_EQ(sequences.size(), 2u);
            EXPECT_EQ(sequences[0].sequence.index, 3u);
            ASSERT_EQ(sequences[0].instructions.size(), 4u);
            EXPECT_EQ(sequences[0].instructions[3].mnemonic, "cmp");
            EXPECT_EQ(sequences[0].instructions[3].offset, code + 16 * 3 + 12);
            EXPECT_THAT(sequences[0].instructions[0].operands, ElementsAre("qword ptr [rbx]", "rax"));
        }),
        // Instruction 1 of a block writes rcx, instruction 3 reads it.
        service_case<svc::run_search_next_register_use>("run_search_next_register_use", [](auto send) {
            // Point 8 is instruction 0 of sequence 2, so the first write of rcx is one step on, at
            // 9. The read at 11 also lies before the limit of 100, but is not asked for.
            EXPECT_EQ(send(point(8), true, false, true, "rcx", point(100)), point(9));
        }),
        // Transitions 2 and 3 access slot 1: 2 writes it, 3 reads it.
        service_case<svc::run_search_next_memory_use>("run_search_next_memory_use", [slot](auto send) {
            // The second flag asks for reads and the third for writes. With reads only, the write
            // at transition 2 is passed over and the answer is 3.
            EXPECT_EQ(send(point(0), true, true, false, VirtualAddress(slot(1)), std::uint64_t{8}), point(3));
        }),
        service_case<svc::run_search_next_memory_use_physical>("run_search_next_memory_use_physical", [](auto send) {
            // The flags are swapped against the virtual case, so the same slot now gives the write
            // at transition 2. Swapping the two arguments by mistake would show in one of these
            // cases.
            EXPECT_EQ(send(point(0), true, false, true, PhysicalAddress(data_page_physical + 8), std::uint64_t{8}),
                      point(2));
        }),
        // Sequences 3 and 19 run block 3.
        service_case<svc::run_search_sequences>("run_search_sequences", [](auto send) {
            extracted::criterion at_block_3;
            at_block_3.type = extracted::criterion_type::address;
            at_block_3.address = code + 0x30;
            // The range covers sequences 0 to 19, so the last one searched is the second match;
            // the next run of block 3 would be sequence 35. The match is reported by its first
            // transition, 19 * 4 = 76.
            const auto found = send(execution_range(0, 20), extracted::search_request(at_block_3));
            ASSERT_EQ(found.content.size(), 2u);
            EXPECT_EQ(found.content[1].transition_id, 19u * 4);
            EXPECT_EQ(found.content[1].pc, code + 0x30);
            EXPECT_EQ(found.content[1].asid, 0x1000u);
        }),
        // Operand 1 of transition 5 reads slot 2, last written by transition 4 with rax = 4.
        service_case<svc::run_search_operand>("run_search_operand", [](auto send) {
            // Operand indexes start at 0, so 1 is the second operand. Its content is the value in
            // memory, 4, and its address is that of slot 2, 16 bytes into the page.
            const auto operand = send(point(5), std::int64_t{1});
            EXPECT_EQ(operand.name, "qword ptr [rbx]");
            EXPECT_EQ(operand.content, "0x4");
            EXPECT_EQ(operand.type, extracted::symbolic_type::memory);
            EXPECT_EQ(operand.size, 8u);
            EXPECT_EQ(operand.physical_address.offset, data_page_physical + 16);
        }),
        service_case<svc::run_get_running_context>("run_get_running_context", [](auto send) {
            const std::vector<extracted::logical_address_range> data{{VirtualAddress(data_page),
                                                                      VirtualAddress(data_page + 0x1000)}};
            // One page is asked for, from its start to the start of the next, and one page of
            // 0x1000 bytes comes back. In context n, rcx is 2 n, hence 14 at point 7.
            const auto context = send(point(7), data);
            EXPECT_EQ(context.numeric_registers.at("rcx").value, 14u);
            EXPECT_EQ(context.register_ids.at("rflags"), 85u);
            ASSERT_EQ(context.memory_pages.size(), 1u);
            EXPECT_TRUE(context.memory_pages[0].paged);
            EXPECT_EQ(context.memory_pages[0].bytes.size(), 0x1000u);
        }),
        // Sequence 2 is transitions 8 to 11: the contexts before 8 and before 12.
        service_case<svc::run_get_running_context_between>("run_get_running_context_between", [](auto send) {
            // The empty list is spelled with its type because a braced {} passed through the
            // forwarding callable has no type to deduce. No range asked for means no page in
            // either context.
            const auto contexts = send(execution_range(2, 1), std::vector<extracted::logical_address_range>{});
            EXPECT_EQ(contexts.before.numeric_registers.at("rax").value, 8u);
            EXPECT_EQ(contexts.after.numeric_registers.at("rax").value, 12u);
            EXPECT_THAT(contexts.after.memory_pages, IsEmpty());
        }),

        // Memory.
        // Context 10: slot 1 was last written by transition 2 with rdx = 0xDEAD0002.
        service_case<svc::replay_read_virtual_buffer>("replay_read_virtual_buffer", [slot](auto send) {
            // The bytes come in memory order, lowest first: 0xDEAD0002 is 02 00 AD DE.
            EXPECT_THAT(send(std::uint64_t{10}, VirtualAddress(slot(1)), std::uint64_t{4}),
                        ElementsAre(0x02, 0x00, 0xAD, 0xDE));
        }),
        service_case<svc::replay_read_physical_buffer>("replay_read_physical_buffer", [](auto send) {
            EXPECT_THAT(send(std::uint64_t{10}, PhysicalAddress(data_page_physical + 8), std::uint64_t{4}),
                        ElementsAre(0x02, 0x00, 0xAD, 0xDE));
        }),
        service_case<svc::replay_available_physical_memory>("replay_available_physical_memory", [](auto send) {
            const auto regions = send();
            ASSERT_EQ(regions.size(), 2u);
            EXPECT_EQ(regions[1].begin, 0x100000u);
            // The region ends at 0x100000 + 0x1F00000 = 0x2000000, so it holds the data page at
            // 0x200000.
            EXPECT_EQ(regions[1].size, 0x1F00000u);
        }),
        service_case<svc::replay_read_cpu_context>("replay_read_cpu_context", [](auto send) {
            const auto context = send(std::uint64_t{7});
            EXPECT_EQ(context.asid, 0x1000u);
            // Registers come as raw bytes of their own width, lowest first: eight bytes for rcx,
            // where 2 * 7 = 14 sits in the first, and two bytes for register 27.
            EXPECT_THAT(context.registers.at(arch::Description::register_from_id(2)),  // rcx = 2 n
                        ElementsAre(14, 0, 0, 0, 0, 0, 0, 0));
            EXPECT_THAT(context.registers.at(arch::Description::register_from_id(27)), ElementsAre(0x33, 0));
        }),
        service_case<svc::memory_get_physical_address>("memory_get_physical_address", [slot](auto send) {
            const auto physical = send(VirtualAddress(slot(2)), point(5));
            EXPECT_TRUE(physical.valid);
            EXPECT_EQ(physical.offset, data_page_physical + 16);
        }),
        service_case<svc::memory_get_physical_memory_range>("memory_get_physical_memory_range", [](auto send) {
            // The range crosses a page boundary at 0x401000. Both pages lie 0x300000 lower in
            // physical memory and are adjacent there, so one range of 0x20 bytes comes back
            // instead of two.
            const auto ranges = send(std::uint64_t{5}, extracted::logical_address_range(VirtualAddress(0x400ff0),
                                                                                        VirtualAddress(0x401010)));
            ASSERT_EQ(ranges.size(), 1u);
            EXPECT_EQ(ranges[0].begin, 0x100ff0u);
            EXPECT_EQ(ranges[0].end, 0x101010u);
        }),
        service_case<svc::memory_search_buffer>("memory_search_buffer", [](auto send) {
            // The string lies at offset 0x800 of the page, and the search has to report its
            // virtual address, not the offset.
            const auto found = send(point(20), VirtualAddress(data_page), VirtualAddress(data_page + 0xfff), "Hello");
            EXPECT_THAT(found, ElementsAre(VirtualAddress(data_page + 0x800)));
        }),
        // Slot 0 is accessed by transitions 128 k and 128 k + 1.
        service_case<svc::memory_get_history_between>("memory_get_history_between", [](auto send) {
            const auto accesses =
                send(PhysicalAddress(data_page_physical), PhysicalAddress(data_page_physical + 8));
            // The pairs start at 0, 128, up to 128 * 23 = 2944, the last start below 3000. That
            // makes 24 pairs, or 48 accesses.
            ASSERT_EQ(accesses.size(), 48u);
            EXPECT_EQ(accesses[1].timestamp, 1u);
            EXPECT_TRUE(accesses[1].read());
            EXPECT_EQ(accesses[2].timestamp, 128u);
            EXPECT_TRUE(accesses[2].write());
        }),
        service_case<svc::memory_get_history_instruction>("memory_get_history_instruction", [slot](auto send) {
            // Transition 6 is even and so a write, to slot 6 / 2 = 3, of the value 0xDEAD0000 + 6.
            const auto accesses = send(point(6));
            ASSERT_EQ(accesses.size(), 1u);
            EXPECT_EQ(accesses[0].timestamp, 6u);
            EXPECT_EQ(accesses[0].logical.offset, slot(3));
            EXPECT_EQ(accesses[0].content, 0xDEAD0006u);
        }),
        service_case<svc::memory_get_history_between_partial>("memory_get_history_between_partial", [](auto send) {
            extracted::PartialQuery<extracted::MemoryHistoryResumeKey> query;
            // Two of the 48 accesses are taken, those at 0 and 1. The resume key then names the
            // first one not delivered, at 128, rather than the last one delivered.
            query.take = 2;
            const extracted::Range<PhysicalAddress> range{PhysicalAddress(data_page_physical),
                                                          PhysicalAddress(data_page_physical + 8)};
            const auto page = send(query, range);
            ASSERT_EQ(page.results.size(), 2u);
            EXPECT_EQ(page.results[1].timestamp, 1u);
            EXPECT_TRUE(page.resume_key.has_row_id);
            EXPECT_EQ(page.resume_key.row_id, 128u);
        }),

        // Strings: "Hello, world" (1) is accessed at transitions 12, 640 and 1800.
        service_case<svc::string_get_history>("string_get_history", [](auto send) {
            const auto history = send(std::uint64_t{1}, true, std::uint64_t{30});
            EXPECT_EQ(history.unique_id, 1u);
            // The history gives sequences, not transitions: 12, 640 and 1800 divided by 4. The
            // three lists run in parallel, so entry 0 is the write, made from main.
            EXPECT_THAT(history.sequences, ElementsAre(3, 160, 450));
            EXPECT_THAT(history.is_write, ElementsAre(1, 0, 0));
            ASSERT_EQ(history.symbols.size(), 3u);
            EXPECT_EQ(history.symbols[0].symbol.name, "main");
        }),
        service_case<svc::string_search_by_content>("string_search_by_content", [](auto send) {
            // The match ignores case, so both "HELLO AGAIN" and "Hello, world" are found. Two
            // results stay under the limit of 10, nothing is left to fetch, and the resume key is
            // not valid.
            const auto page = send(extracted::StringsContainQuery("hello", 10));
            ASSERT_EQ(page.results.size(), 2u);
            EXPECT_EQ(page.results[0].data, "HELLO AGAIN");
            EXPECT_EQ(page.results[1].id, 1u);
            EXPECT_FALSE(page.resume_key.valid);
        }),
        service_case<svc::string_search_in_range>("string_search_in_range", [](auto send) {
            // The limit of 1 cuts the page short while more strings remain in the range, so this
            // time the resume key is valid.
            const auto page = send(extracted::StringsRangeQuery(extracted::TransitionRange(0, 100), 1));
            ASSERT_EQ(page.results.size(), 1u);
            EXPECT_EQ(page.results[0].data, "/etc/demo.conf");
            EXPECT_TRUE(page.resume_key.valid);
        }),

        // Operating-system information: "demo" runs contexts 0-999, "worker" 1000-1999.
        service_case<svc::ossi_query_current_process>("ossi_query_current_process", [](auto send) {
            const auto process = send(std::uint64_t{1500});
            EXPECT_EQ(process.name, "worker");
            EXPECT_EQ(process.pid, 43u);
            EXPECT_EQ(process.ppid, 42u);
        }),
        service_case<svc::ossi_query_current_process_mapping>("ossi_query_current_process_mapping", [](auto send) {
            const auto binaries = send(std::uint64_t{5});
            ASSERT_EQ(binaries.size(), 2u);
            EXPECT_EQ(binaries[1].binary_id, "/usr/lib/libc.so.6");
            EXPECT_EQ(binaries[1].base_address, 0x7F0000000000u);
        }),
        service_case<svc::ossi_query_kernel_mapping>("ossi_query_kernel_mapping", [](auto send) {
            const auto binaries = send(std::uint64_t{5});
            ASSERT_EQ(binaries.size(), 1u);
            EXPECT_EQ(binaries[0].binary_id, "/boot/vmlinux");
            EXPECT_THAT(binaries[0].memory_areas,
                        ElementsAre(extracted::MappedMemoryArea{0xFFFFFFFF81000000, 0x100000}));
        }),
        service_case<svc::ossi_query_symbol_context>("ossi_query_symbol_context", [](auto send) {
            // The relative address counts from the load base of the binary: 0x401085 - 0x400000 =
            // 0x1085. It belongs to the address asked for, not to the start of the symbol.
            const auto context = send(std::uint64_t{5}, std::uint64_t{0x401085});
            EXPECT_TRUE(context.valid);
            EXPECT_EQ(context.binary.binary_id, "/usr/bin/demo");
            EXPECT_THAT(context.binary.memory_areas, IsEmpty());
            EXPECT_EQ(context.symbol.name, "checksum");
            EXPECT_EQ(context.rva, 0x1085u);
        }),
        // The PC of context 8 is the first instruction of block 2.
        service_case<svc::ossi_query_current_symbol_context>("ossi_query_current_symbol_context", [](auto send) {
            // Context 8 begins sequence 2, so the PC is 0x401020 and its relative address is
            // 0x1020.
            const auto context = send(std::uint64_t{8});
            EXPECT_EQ(context.symbol.name, "main");
            EXPECT_EQ(context.rva, 0x1020u);
        }),
        service_case<svc::ossi_query_binary_info>("ossi_query_binary_info", [](auto send) {
            EXPECT_EQ(send("/usr/bin/demo").path, "/usr/bin/demo");
        }),

        // Stack switches every 500 contexts.
        service_case<svc::stack_query_previous_stack_switch>("stack_query_previous_stack_switch", [](auto send) {
            EXPECT_EQ(send(std::uint64_t{1200}), std::optional<std::uint64_t>(1000));
            // No switch comes before context 400, since the first is at 500. That must arrive as
            // an empty optional, not as 0.
            EXPECT_EQ(send(std::uint64_t{400}), std::nullopt);
        }),
        service_case<svc::stack_query_next_stack_switch>("stack_query_next_stack_switch", [](auto send) {
            EXPECT_EQ(send(std::uint64_t{1200}), std::optional<std::uint64_t>(1500));
        }),

        // Annotations: at start 0x401000 holds "entry point", 0x401030 "checksum loop", "hot".
        service_case<svc::sequence_get_all_static_annotations>("sequence_get_all_static_annotations",
                                                                [](auto send) {
            const auto sequences = send();
            ASSERT_EQ(sequences.size(), 2u);
            EXPECT_EQ(sequences[1].address.offset, code + 0x30);
            EXPECT_THAT(sequences[1].annotations, ElementsAre("checksum loop", "hot"));
        }),
        // Succeeds only when the second list is what the server holds.
        service_case<svc::sequence_test_and_set_static_annotations>(
            "sequence_test_and_set_static_annotations", [](auto send) {
                const std::vector<mini_sequence> wished{{VirtualAddress(code + 0x10), 16, {"new"}}};
                // This is what the server holds at 0x401000 at the start. It is still true here
                // because the server is reset before each case; the annotation cases could
                // otherwise change it.
                const std::vector<mini_sequence> held{{VirtualAddress(code), 16, {"entry point"}}};
                EXPECT_TRUE(send(wished, held));
            }),
        service_case<svc::sequence_set_static_annotations>("sequence_set_static_annotations", [](auto send) {
            // There is no answer to check, so this case proves only that the right service was
            // called. That the content arrived is checked in ServicesWithoutResultReachTheServer.
            send(std::vector<mini_sequence>{{VirtualAddress(code + 0x20), 16, {"set"}}});
        }),
        service_case<svc::sequence_set_dynamic_annotations>("sequence_set_dynamic_annotations", [](auto send) {
            extracted::sequence_in_run sequence;
            sequence.index = 5;
            sequence.trace_infos = {{0, "note"}};
            send(run_name, sequence);
        }),

        // Server and analyses.
        // No limit (negative) comes back as a negative number, not as a huge count.
        service_case<svc::server_set_service_timeout>("server_set_service_timeout", [](auto send) {
            // Each call answers with the timeout in force before it: 60 after the reset, then the
            // -1 just set. The order of the two lines therefore matters.
            EXPECT_EQ(send(std::int64_t{-1}), 60);
            EXPECT_LT(send(std::int64_t{0}), 0);
        }),
        service_case<svc::hardware_analysing_dump_file>("hardware_analysing_dump_file", [](auto send) {
            EXPECT_EQ(send("e1000", "eth0"), 12u);
        }),
        service_case<svc::server_get_info>("server_get_info", [](auto send) {
            const auto summary = send();
            EXPECT_EQ(summary.project, "standin");
            EXPECT_EQ(summary.trace_path, "/standin/recordings/demo");
            EXPECT_EQ(summary.version, "standin 1.0");
            EXPECT_EQ(summary.server_mode, extracted::server_summary::ServerMode::Trace);
        }),
        service_case<svc::analysis_get_framebuffer_information>("analysis_get_framebuffer_information",
                                                                 [](auto send) {
            // The sizes depend on each other: 800 pixels of 4 bytes make a line of 3200 bytes, and
            // 600 such lines make 1920000.
            const auto screen = send();
            EXPECT_EQ(screen.width, 800u);
            EXPECT_EQ(screen.height, 600u);
            EXPECT_EQ(screen.bpp, 4u);
            EXPECT_EQ(screen.line_size, 3200u);
            EXPECT_EQ(screen.total_size, 1920000u);
            EXPECT_EQ(screen.address, PhysicalAddress(0x1E00000));
        }),
        service_case<svc::analysis_get_logs>("analysis_get_logs", [](auto send) {
            const auto logs = send();
            ASSERT_EQ(logs.size(), 3u);
            EXPECT_EQ(logs[2].message, "Unknown device access");
            EXPECT_EQ(logs[2].type, engine::log::level_type::warning);
            // Sequence 308, instruction 2, is transition 308 * 4 + 2 = 1234.
            EXPECT_EQ(logs[2].location, execution_point(308, 2));
        }),

        // Taint.
        // Markers are numbered in name order.
        service_case<svc::taint_start_taint>("taint_start_taint", [](auto send) {
            auto builder = taint_of_rax_and_slot_0();
            // A marker without data is enough to shift the numbers: "argv" sorts before "input"
            // and takes 0, leaving 1 for "input". In the other taint cases "input" is alone and is
            // marker 0.
            builder.tainted_data["argv"] = {};
            EXPECT_THAT(send(builder), ElementsAre("argv", "input"));
        }),
        after_a_taint(service_case<svc::taint_query_taint_progress>("taint_query_taint_progress", [](auto send) {
            const auto progress = send();
            EXPECT_EQ(progress.status, extracted::TaintProgress::Status::finished);
            EXPECT_EQ(progress.last_known_state, 200u);
        })),
        after_a_taint(service_case<svc::taint_query_taint_states>("taint_query_taint_states", [](auto send) {
            auto query = taint_query(extracted::TaintQuery::Type::state);
            // The end is not included: 150 to 152 gives the states 150 and 151.
            query.range = extracted::Range<std::uint64_t>{150, 152};
            const auto states = send(query);
            ASSERT_EQ(states.size(), 2u);
            EXPECT_EQ(states[1].state_id, 151u);
            EXPECT_THAT(states[1].taint_map.tainted_registers.at(extracted::RegisterSlice{rax, std::nullopt}),
                        ElementsAre(0));
        })),
        after_a_taint(service_case<svc::taint_query_taint_changes>("taint_query_taint_changes", [](auto send) {
            const auto changes = send(taint_query(extracted::TaintQuery::Type::change));
            ASSERT_EQ(changes.size(), 1u);
            // The markers are gained where the tainted range begins, at 100.
            EXPECT_EQ(changes[0].transition_id, 100u);
            const auto& memory = changes[0].taint_diff.tainted_memory_changes;
            ASSERT_EQ(memory.size(), 1u);
            EXPECT_EQ(memory.begin()->first.begin, data_page_physical);
            EXPECT_THAT(memory.begin()->second.gained_markers, ElementsAre(0));
        })),
        after_a_taint(service_case<svc::taint_query_taint_warnings>("taint_query_taint_warnings", [](auto send) {
            const auto warnings = send(taint_query(extracted::TaintQuery::Type::warning));
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].range.begin, 100u);
            EXPECT_THAT(warnings[0].warnings, ElementsAre(0x8001, 7, 0xA000));
        })),
        after_a_taint(service_case<svc::taint_cancel_taint>("taint_cancel_taint", [](auto send) { send(); })),
    };
    // clang-format on
}

// The shared loop for all the cases: reset, prepare, clear the log, call and check, then compare
// the logged name and collect the service number.
TEST_F(ClassicServices, OneCallPerService) {
    std::set<std::uint16_t> numbers;
    for (const ServiceCase& c : service_cases()) {
        SCOPED_TRACE(c.name);
        // Puts the server back in its starting state, so that the cases do not depend on their
        // order: timeouts, annotations and taints set by one would change the answers expected by
        // another.
        server.reset();
        try {
            c.prepare(client);
            // Placed between the preparation and the call, so that the first entry of the log is
            // the service under test and not the start of a taint.
            server.clear_requests();
            c.call_and_check(client);
        } catch (const std::exception& e) {
            // Recorded as a failure and not rethrown, so one refused call does not hide the
            // results of the services after it.
            ADD_FAILURE() << e.what();
        }
        const auto calls = server.classic_calls();
        // Stops the test, because front() on an empty list is undefined. Only the first entry is
        // used: some cases call their service more than once.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front().name, c.name);
        numbers.insert(*calls.front().service);
    }
    // Every classic service, each once.
    EXPECT_EQ(numbers.size(), 47u);
    // The two counts work together. 47 different numbers from a list of 47 cases leave no room for
    // a duplicate; a new service needs a case above and both counts raised.
    EXPECT_EQ(service_cases().size(), 47u);
}

// The services without result change the server's state; what they sent shows in the
// answers of the services that read it back.
TEST_F(ClassicServices, ServicesWithoutResultReachTheServer) {
    client.sync_send<svc::sequence_set_static_annotations>(
        std::vector<mini_sequence>{{VirtualAddress(code + 0x20), 16, {"set"}}});
    const auto statics = client.sync_send<svc::sequence_get_all_static_annotations>();
    // The two sequences annotated at the start, plus the new one. The list is ordered by address,
    // so 0x401020 lands at index 1, between 0x401000 and 0x401030.
    ASSERT_EQ(statics.size(), 3u);
    EXPECT_EQ(statics[1].address.offset, code + 0x20);
    EXPECT_THAT(statics[1].annotations, ElementsAre("set"));

    extracted::sequence_in_run sequence;
    sequence.index = 5;
    sequence.trace_infos = {{0, "note"}};
    client.sync_send<svc::sequence_set_dynamic_annotations>(run_name, sequence);
    // Annotations are set by sequence index and come back through the ordinary sequence query, so
    // the index, the key 0 and the text are all checked by this one read.
    const auto sequences = client.sync_send<svc::run_get_sequence_range>(execution_range(5, 1));
    ASSERT_EQ(sequences.size(), 1u);
    EXPECT_EQ(sequences[0].trace_infos, (std::map<std::int32_t, std::string>{{0, "note"}}));
}

// An answer that does not hold its whole result is an error, never a value made of zeroes
// or of part of the bytes; bytes after the result are ignored; a service without result
// never reads its answer.
TEST_F(ClassicServices, AnswersThatDoNotHoldTheResult) {
    const auto count = [&] { return client.sync_send<svc::run_get_transition_count>(); };
    const auto point_by_tsc = [&] { return client.sync_send<svc::run_get_execution_point_by_tsc>(1000000); };
    // Turns a call into a check that it throws exactly this error with this message. An exception
    // of another type is not caught and ends the test.
    const auto io_failure = [](const std::function<void()>& call) {
        // The call is copied, since the parameter is a reference to a temporary that is gone by
        // the time the check runs.
        return [call] {
            try {
                call();
                ADD_FAILURE() << "no exception";
            } catch (const util::deserialize_error& e) {
                EXPECT_STREQ(e.what(), "I/O operation failed");
            }
        };
    };
    struct Case {
        const char* what;
        // The inside of a JSON object without its braces, so the loop can append the limit on its
        // uses.
        std::string rule;  // applied to the next call only
        std::function<void()> call_and_check;
    };
    // The kept lengths are one short of the whole result: 7 of the 8 bytes of a count, and 32 of
    // the 8 + 13 + 8 + 4 = 33 bytes of a point. Off-by-one reads would pass with anything shorter.
    const std::vector<Case> cases{
        {"empty integer", R"("action": "raw", "service": 50857, "hex": "")", io_failure(count)},
        {"integer one byte short", R"("action": "truncate", "service": 50857, "keep": 7)", io_failure(count)},
        // "Execution run" takes 8 + 13 bytes, the sequence 8, the index the last 4.
        {"point without its last byte", R"("action": "truncate", "service": 7304, "keep": 32)",
         io_failure(point_by_tsc)},
        {"bytes after the result", R"("action": "pad", "service": 50857, "bytes": 5)",
         [&] { EXPECT_EQ(count(), transition_count); }},
        {"no result, stray byte", R"("action": "raw", "service": 37554, "hex": "ee")",
         [&] { client.sync_send<svc::taint_cancel_taint>(); }},
        {"no result, nothing", R"("action": "raw", "service": 52273, "hex": "")",
         [&] { client.sync_send<svc::sequence_set_static_annotations>(std::vector<mini_sequence>{}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Limited to one use, so that a rule cannot alter the answers of later cases or of the two
        // whole reads after the loop.
        server.add_rule(c.rule + R"(, "times": 1)");
        c.call_and_check();
    }
    // The rules were spent: whole answers read as usual.
    EXPECT_EQ(count(), transition_count);
    // The timestamp 1000000 is that of transition 0, the start of the recording.
    EXPECT_EQ(point_by_tsc(), point(0));
}

// Counts read off the wire size nothing before the bytes they count have arrived: a
// count far beyond the answer fails at once, without allocating for it.
TEST_F(ClassicServices, CountsBeyondTheAnswer) {
    struct Case {
        const char* what;
        std::uint16_t service;
        std::string hex;
        std::function<void()> call;
    };
    // Little-endian 0x7fffffffffffffff, the largest signed 64-bit value. It stays positive when
    // read as signed, so a check for negative counts alone would not stop it.
    const std::string huge = "ffffffffffffff7f";
    // Each answer is well formed up to the count under test, so that the reader gets as far as
    // that count. For the register bytes, these are the asid 0x1000, one entry and register id 0.
    // Where a byte follows the count, some data is there but far too little.
    const std::vector<Case> cases{
        {"vector of regions", 11868, huge, [&] { client.sync_send<svc::replay_available_physical_memory>(); }},
        {"raw bytes", 19402, huge + "00",
         [&] { client.sync_send<svc::replay_read_virtual_buffer>(0, VirtualAddress(data_page), 1); }},
        {"run name", 7304, huge + "41", [&] { client.sync_send<svc::run_get_execution_point_by_tsc>(1000000); }},
        {"register bytes", 55442,
         "0010000000000000"
         "0100000000000000"
         "0000000000000000" +
             huge,
         [&] { client.sync_send<svc::replay_read_cpu_context>(0); }},
        {"annotations", 35692,
         "0100000000000000"
         "0000000000000000"
         "0000"
         "01"
         "1000000000000000" +
             huge,
         [&] { client.sync_send<svc::sequence_get_all_static_annotations>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The service number goes into the rule bare and the hex text in quotes, as JSON wants
        // them. The rule again serves one call only.
        server.add_rule(R"("action": "raw", "service": )" + std::to_string(c.service) + R"(, "hex": ")" + c.hex +
                        R"(", "times": 1)");
        // The type matters: a std::bad_alloc or std::length_error, as a container sized from the
        // count would throw, does not satisfy this.
        EXPECT_THROW(c.call(), util::deserialize_error);
    }
}

// The bytes here are complete, so this is not a short read: the id itself is refused, and with a
// different exception from the one for truncated answers.
TEST_F(ClassicServices, RegisterIdBeyondTheTableIsRefused) {
    // asid, one entry: register 5000 with no bytes.
    const std::string answer =
        "0010000000000000"
        "0100000000000000"
        "8813000000000000"
        "0000000000000000";
    // The id 5000 is 0x1388, hence 88 13 at the start of the third field. The zero count after it
    // leaves no register bytes to read, so the id is the only thing wrong with the answer.
    server.add_rule(R"("action": "raw", "service": 55442, "times": 1, "hex": ")" + answer + "\"");
    try {
        client.sync_send<svc::replay_read_cpu_context>(0);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        // std::out_of_range is a std::logic_error, so a handler for std::runtime_error, such as
        // the one in PayloadBytes, would not catch it.
        EXPECT_STREQ(e.what(), "The requested register id is out of range");
    }
}

}  // namespace
}  // namespace tormo::network
