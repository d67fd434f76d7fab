#pragma once
// The value types that answers carry, which the reader fuzzer picks from. An input's first
// byte selects an entry: each type alone, then a list of each, then a map from an integer to
// each, in the order below. The seed corpus is written in the same numbering.

#include <cstddef>
#include <cstdint>
#include <type_traits>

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
#include "extracted/taint_warning.h"

namespace tormo::fuzz {

template <class... Ts>
struct type_list {};

namespace x = tormo::extracted;

using answer_types =
    type_list<x::PhysicalAddress, x::VirtualAddress, x::execution_point, x::execution_range, x::Range<std::uint8_t>,
              x::Range<std::uint64_t>, x::symbolic, x::MemoryHistoryResumeKey, x::StringsResumeKey, x::memory_access,
              x::String, x::dereferenced_string_accesses, x::PartialResult<x::memory_access, x::MemoryHistoryResumeKey>,
              x::PartialResult<x::String, x::StringsResumeKey>, x::Binary, x::BinaryLocation, x::Symbol,
              x::SymbolLocation, x::MappedMemoryArea, x::MappedBinary, x::SymbolContext, x::Process,
              x::PhysicalMemoryRegion, x::Context, x::mini_sequence, x::sequence_in_run, x::instruction,
              x::sequence_instructions, x::running_context, x::running_context_range, x::numeric_register,
              x::float_register, x::vector_register, x::memory_page_chunk, x::server_summary, x::framebuffer, x::log,
              x::search_item, x::search_result, x::RegisterSlice, x::TaintMap, x::TaintState, x::TaintDiff,
              x::TaintDiff::Value, x::TaintChange, x::TaintProgress, x::TaintWarningState, tormo::taint::TaintWarning>;

// The selector byte of T read alone, or -1 when T is not an answer type.
template <class T, class... Ts>
constexpr int selector_of(type_list<Ts...>) {
    int index = 0;
    int found = -1;
    ((std::is_same_v<T, Ts> ? (found = index, ++index) : ++index), ...);
    return found;
}
template <class T>
inline constexpr int selector_of_value = selector_of<T>(answer_types{});

}  // namespace tormo::fuzz
