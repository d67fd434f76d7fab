#pragma once
// The classic services of a Tormo server: number, argument types in the order they are
// written, and result type. Each is named after the connection-class method that sends it.
// The numbers carry no structure: they are neither grouped by feature nor ordered by kind.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "capnp/client/src/service.h"
#include "extracted/address.h"
#include "extracted/execution.h"
#include "extracted/memory_history.h"
#include "extracted/ossi.h"
#include "extracted/paging.h"
#include "extracted/running_context.h"
#include "extracted/search.h"
#include "extracted/sequence.h"
#include "extracted/server.h"
#include "extracted/string.h"
#include "extracted/symbolic.h"
#include "extracted/taint_request.h"
#include "extracted/taint_result.h"

namespace tormo::network::services {

template <class... Arguments>
using args = std::tuple<Arguments...>;
template <class... Result>
using returns = std::tuple<Result...>;

using bytes = std::vector<unsigned char>;
using string_page = extracted::PartialResult<extracted::String, extracted::StringsResumeKey>;
using memory_access_page = extracted::PartialResult<extracted::memory_access, extracted::MemoryHistoryResumeKey>;

// Run: transitions, sequences, instructions and searches through time.
// start, forward, reads, writes, register name, stop
using run_search_next_register_use =
    service<2784, args<extracted::execution_point, bool, bool, bool, std::string, extracted::execution_point>,
            returns<extracted::execution_point>>;
// time-stamp counter value
using run_get_execution_point_by_tsc = service<7304, args<std::uint64_t>, returns<extracted::execution_point>>;
using run_get_sequence_range =
    service<43076, args<extracted::execution_range>, returns<std::vector<extracted::sequence_in_run>>>;
using run_get_transition_count = service<50857, args<>, returns<std::uint64_t>>;
// range of sequences to search, criteria
using run_search_sequences =
    service<55484, args<extracted::execution_range, extracted::search_request>, returns<extracted::search_result>>;
// point, operand index
using run_search_operand = service<6778, args<extracted::execution_point, std::int64_t>, returns<extracted::symbolic>>;
// point or range, then the page-aligned memory ranges to fetch
using run_get_running_context =
    service<15901, args<extracted::execution_point, std::vector<extracted::logical_address_range>>,
            returns<extracted::running_context>>;
using run_get_running_context_between =
    service<6870, args<extracted::execution_range, std::vector<extracted::logical_address_range>>,
            returns<extracted::running_context_range>>;
// start, forward, reads, writes, address, size
using run_search_next_memory_use_physical =
    service<51322, args<extracted::execution_point, bool, bool, bool, extracted::PhysicalAddress, std::uint64_t>,
            returns<extracted::execution_point>>;
// run name, first sequence, number of sequences
using run_get_instructions_range = service<56863, args<std::string, std::uint64_t, std::int32_t>,
                                           returns<std::vector<extracted::sequence_instructions>>>;
// start, forward, reads, writes, address, size
using run_search_next_memory_use =
    service<65242, args<extracted::execution_point, bool, bool, bool, extracted::VirtualAddress, std::uint64_t>,
            returns<extracted::execution_point>>;

// Memory: reads, translation, searches and the access history.
// first address, end address (excluded)
using memory_get_history_between = service<9204, args<extracted::PhysicalAddress, extracted::PhysicalAddress>,
                                           returns<std::vector<extracted::memory_access>>>;
using replay_available_physical_memory = service<11868, args<>, returns<std::vector<extracted::PhysicalMemoryRegion>>>;
// context id, address, size
using replay_read_virtual_buffer =
    service<19402, args<std::uint64_t, extracted::VirtualAddress, std::uint64_t>, returns<bytes>>;
using memory_get_history_instruction =
    service<19567, args<extracted::execution_point>, returns<std::vector<extracted::memory_access>>>;
using memory_get_physical_address =
    service<24488, args<extracted::VirtualAddress, extracted::execution_point>, returns<extracted::PhysicalAddress>>;
// where to start and how many, physical range
using memory_get_history_between_partial = service<
    47310,
    args<extracted::PartialQuery<extracted::MemoryHistoryResumeKey>, extracted::Range<extracted::PhysicalAddress>>,
    returns<memory_access_page>>;
// context id, logical range
using memory_get_physical_memory_range = service<47825, args<std::uint64_t, extracted::logical_address_range>,
                                                 returns<std::vector<extracted::Range<std::uint64_t>>>>;
// context id, address, size
using replay_read_physical_buffer =
    service<48716, args<std::uint64_t, extracted::PhysicalAddress, std::uint64_t>, returns<bytes>>;
// context id
using replay_read_cpu_context = service<55442, args<std::uint64_t>, returns<extracted::Context>>;
// point, first address, last address (both included), pattern
using memory_search_buffer =
    service<65250, args<extracted::execution_point, extracted::VirtualAddress, extracted::VirtualAddress, std::string>,
            returns<std::vector<extracted::VirtualAddress>>>;

// Strings.
// string id, resolve symbols, longest wait in seconds
using string_get_history =
    service<1589, args<std::uint64_t, bool, std::uint64_t>, returns<extracted::dereferenced_string_accesses>>;
using string_search_by_content = service<39484, args<extracted::StringsContainQuery>, returns<string_page>>;
using string_search_in_range = service<45876, args<extracted::StringsRangeQuery>, returns<string_page>>;

// Operating-system information, each at a context id.
using ossi_query_binary_info = service<24843, args<std::string>, returns<extracted::Binary>>;  // declared, never sent
using ossi_query_kernel_mapping = service<28226, args<std::uint64_t>, returns<std::vector<extracted::MappedBinary>>>;
using ossi_query_current_process = service<36913, args<std::uint64_t>, returns<extracted::Process>>;
// context id, address
using ossi_query_symbol_context = service<45990, args<std::uint64_t, std::uint64_t>, returns<extracted::SymbolContext>>;
using ossi_query_current_symbol_context = service<48348, args<std::uint64_t>, returns<extracted::SymbolContext>>;
using ossi_query_current_process_mapping =
    service<52268, args<std::uint64_t>, returns<std::vector<extracted::MappedBinary>>>;

// Stack switches around a context id.
using stack_query_previous_stack_switch = service<4177, args<std::uint64_t>, returns<std::optional<std::uint64_t>>>;
using stack_query_next_stack_switch = service<13433, args<std::uint64_t>, returns<std::optional<std::uint64_t>>>;

// Sequence annotations.
// new sequences, the sequences as the caller believes them to be now
using sequence_test_and_set_static_annotations =
    service<6093, args<std::vector<extracted::mini_sequence>, std::vector<extracted::mini_sequence>>, returns<bool>>;
using sequence_get_all_static_annotations = service<35692, args<>, returns<std::vector<extracted::mini_sequence>>>;
// run name, sequence
using sequence_set_dynamic_annotations = service<39413, args<std::string, extracted::sequence_in_run>, returns<>>;
using sequence_set_static_annotations = service<52273, args<std::vector<extracted::mini_sequence>>, returns<>>;

// Server and analyses.
// new time limit (0 unchanged, negative none); returns the previous one
using server_set_service_timeout = service<13969, args<std::int64_t>, returns<std::int64_t>>;
// device name, sub-device name; returns the number of packets
using hardware_analysing_dump_file = service<43828, args<std::string, std::string>, returns<std::uint64_t>>;
using server_get_info = service<13334, args<>, returns<extracted::server_summary>>;
using analysis_get_framebuffer_information = service<39036, args<>, returns<extracted::framebuffer>>;
using analysis_get_logs = service<4010, args<>, returns<std::vector<extracted::log>>>;

// Taint.
using taint_cancel_taint = service<37554, args<>, returns<>>;
// returns the marker names as the server gives them
using taint_start_taint = service<49822, args<extracted::TaintBuilder>, returns<std::vector<std::string>>>;
using taint_query_taint_progress = service<49228, args<>, returns<extracted::TaintProgress>>;
using taint_query_taint_states =
    service<6869, args<extracted::TaintQuery>, returns<std::vector<extracted::TaintState>>>;
using taint_query_taint_changes =
    service<33580, args<extracted::TaintQuery>, returns<std::vector<extracted::TaintChange>>>;
using taint_query_taint_warnings =
    service<63090, args<extracted::TaintQuery>, returns<std::vector<extracted::TaintWarningState>>>;

}  // namespace tormo::network::services

// The services the server also answers while it runs an execution.
namespace tormo::network {
template <>
inline constexpr bool callable_during_execution<services::server_set_service_timeout> = true;
template <>
inline constexpr bool callable_during_execution<services::analysis_get_framebuffer_information> = true;
template <>
inline constexpr bool callable_during_execution<services::server_get_info> = true;
}  // namespace tormo::network
