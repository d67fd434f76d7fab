// Converts an answer that a feature could receive, built from any bytes, as the feature's
// client converts it: read under the connection's own reader limits and the message's traversal
// budget, then turned into the library's values by the client's own conversions. Bad bytes
// must end in the reader's kj::Exception or the conversion's std::runtime_error, never a crash,
// a leak, a hang, an allocation sized by a count off the wire, or values that take more than
// bytes_per_answer_byte times the answer's size (an answer whose pointers share one object
// would read as many copies of it).
//
// Input: a selector byte (an entry of `conversions` below, in its order), then a message as
// it travels: its segment table, then its segments.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <capnp/serialize.h>
#include <kj/array.h>
#include <kj/exception.h>

#include "bookmark.capnp.h"
#include "debugger.capnp.h"
#include "stack_events.capnp.h"
#include "stack_events/events_iterator.capnp.h"
#include "typeinfo.capnp.h"

#include "capnp/client/src/answer_conversions.h"
#include "capnp/client/src/recycling_message_stream.h"
#include "capnp/client/src/wire.h"
#include "extracted/ossi.h"

namespace {

using namespace tormo::network;
using Answer = capnp::MessageReader;

struct Conversion {
    const char* name;  // the name of its seeds (fuzz/make_answer_seeds.py)
    void (*convert)(Answer& answer);
};

const std::array conversions{
    Conversion{"frames",
               [](Answer& answer) {
                   stack_events::unpack_frames(answer.getRoot<gen::StackEvents::FramesAtCtxResults>().getFrames());
               }},
    Conversion{"stack_events",
               [](Answer& answer) {
                   wire::convert_all<gen::stack_events::Event>(
                       answer.getRoot<gen::stack_events::EventsIterator::EventsResults>().getEvents(),
                       [](auto event) { return stack_events::unpack(event); });
               }},
    Conversion{"memory_access",
               [](Answer& answer) {
                   const auto access = answer.getRoot<gen::memhist::Query::NextResults>().getAccess();
                   if (!access.isNone()) memhist::unpack_memory_access(access.getSome());
               }},
    Conversion{"memory_accesses",
               [](Answer& answer) {
                   wire::convert_all<gen::memhist::MemoryAccess>(
                       answer.getRoot<gen::memhist::Query::NextNResults>().getAccesses(),
                       memhist::unpack_memory_access);
               }},
    Conversion{"process_policies",
               [](Answer& answer) {
                   filter::unpack_policies(
                       answer.getRoot<gen::filter::View::ProcessPoliciesResults>().getProcessPolicies());
               }},
    Conversion{"ring_policy",
               [](Answer& answer) {
                   filter::unpack_ring(answer.getRoot<gen::filter::View::RingPolicyResults>().getRingPolicy());
               }},
    Conversion{
        "filter_range",
        [](Answer& answer) { filter::unpack_range(answer.getRoot<gen::filter::Query::RangeResults>().getRange()); }},
    Conversion{"type_description",
               [](Answer& answer) {
                   typeinfo::unpack(answer.getRoot<gen::typeinfo::BinaryTypeRegistry::ResolveResults>().getResult());
               }},
    Conversion{"named_types",
               [](Answer& answer) {
                   typeinfo::unpack(answer.getRoot<gen::typeinfo::BinaryTypeRegistry::FindNamedResults>().getResults());
               }},
    Conversion{"open_type_result",
               [](Answer& answer) {
                   typeinfo::unpack(answer.getRoot<gen::typeinfo::BinaryTypeRegistry::ParseTypesResults>().getResult());
               }},
    Conversion{"function_symbols",
               [](Answer& answer) {
                   ossi::unpack_symbols(answer.getRoot<gen::Ossi::Binary::AllFunctionSymbolsResults>().getSymbols());
               }},
    Conversion{"data_symbols",
               [](Answer& answer) {
                   ossi::unpack_symbols(answer.getRoot<gen::Ossi::Binary::AllDataSymbolsResults>().getSymbols());
               }},
    Conversion{"bookmark",
               [](Answer& answer) {
                   const auto found = answer.getRoot<gen::Bookmarks::BookmarkResults>();
                   if (found.hasBookmark()) unpack_bookmark(found.getBookmark());
               }},
    Conversion{"bookmarks",
               [](Answer& answer) {
                   wire::convert_all<gen::Bookmarks::Bookmark>(
                       answer.getRoot<gen::Bookmarks::BookmarksResults>().getBookmarks(), unpack_bookmark);
               }},
    Conversion{"sessions",
               [](Answer& answer) {
                   wire::convert_all<gen::Sessions::Session>(
                       answer.getRoot<gen::Sessions::ListSessionsResults>().getSessions(), unpack_session);
               }},
    Conversion{"breakpoints",
               [](Answer& answer) {
                   debugger::unpack_breakpoints(
                       answer.getRoot<gen::DebuggerBase::BreakpointsResults>().getBreakpoints());
               }},
    Conversion{"prototypes",
               [](Answer& answer) { prototypes::unpack_translation_unit(answer.getRoot<gen::Proto::ParseResults>()); }},
    Conversion{"os",
               [](Answer& answer) {
                   const auto os = answer.getRoot<gen::Ossi::OsResults>().getOs();
                   if (os.isSome()) ossi::unpack_os(os.getSome());
               }},
    Conversion{"search_new",
               [](Answer& answer) {
                   search_in_memory::unpack(
                       answer.getRoot<gen::search_in_memory::OnEvent::OnNewParams>().getNewEvent());
               }},
    Conversion{"search_first_access",
               [](Answer& answer) {
                   search_in_memory::unpack(
                       answer.getRoot<gen::search_in_memory::OnEvent::OnFirstAccessParams>().getFirstAccess());
               }},
    Conversion{"search_access",
               [](Answer& answer) {
                   search_in_memory::unpack(
                       answer.getRoot<gen::search_in_memory::OnEvent::OnAccessParams>().getAccess());
               }},
    Conversion{"search_deletion",
               [](Answer& answer) {
                   search_in_memory::unpack(
                       answer.getRoot<gen::search_in_memory::OnEvent::OnDeletionParams>().getDeletion());
               }},
};

// What the values made from an answer may take, allocations of the conversion counted as they
// happen (what it frees along the way included): the values the budgeted reader lets through
// take a few times the bytes it reads, and it reads at most a few times the answer; a value
// made of a pointer left null takes some tens of bytes. The fixed part pays for the reader
// and for a failure's exception.
constexpr std::size_t bytes_per_answer_byte = 64;
constexpr std::size_t fixed_bytes = std::size_t{1} << 20;

// The allocations counted while an answer converts, and where they stop.
std::size_t allocated_bytes = 0;
std::size_t allowed_bytes = 0;
bool counting = false;

// Called by the sanitizer's allocator on every allocation: it stops the run at the allocation
// that goes past the bound, where the stack shows what multiplies.
void count_allocation(const volatile void*, std::size_t size) {
    if (!counting) return;
    allocated_bytes += size;
    if (allocated_bytes > allowed_bytes) {
        counting = false;
        std::fprintf(stderr, "The answer converts into more than %zu bytes of values\n", allowed_bytes);
        __sanitizer_print_stack_trace();
        std::abort();
    }
}

void ignore_free(const volatile void*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __sanitizer_install_malloc_and_free_hooks(count_allocation, ignore_free);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto& conversion = conversions[data[0] % conversions.size()];
    // Words as a message is read into: aligned, a trailing partial word dropped.
    auto words = kj::heapArray<capnp::word>((size - 1) / sizeof(capnp::word));
    std::memcpy(words.begin(), data + 1, words.asBytes().size());
    allocated_bytes = 0;
    allowed_bytes = bytes_per_answer_byte * size + fixed_bytes;
    counting = true;
    try {
        // Read as the connection reads a message: under its limits and the message's budget.
        auto answer =
            with_traversal_budget(kj::heap<capnp::FlatArrayMessageReader>(words, reader_options()), reader_options());
        conversion.convert(*answer);
    } catch (const kj::Exception&) {
    } catch (const std::runtime_error&) {
    }
    counting = false;
    return 0;
}
