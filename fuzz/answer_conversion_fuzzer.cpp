// Converts an answer that a feature could receive, built from any bytes, as the feature's
// client converts it: read under the connection's own reader limits, then turned into the
// library's values. Bad bytes must end in the reader's kj::Exception or the conversion's
// std::runtime_error, never a crash, a leak, a hang or an allocation sized by a count off
// the wire.
//
// Input: a selector byte (an entry of `conversions` below, in its order), then a message as
// it travels: its segment table, then its segments.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include <capnp/serialize.h>
#include <kj/array.h>
#include <kj/exception.h>

#include "bookmark.capnp.h"
#include "debugger.capnp.h"
#include "stack_events.capnp.h"
#include "stack_events/events_iterator.capnp.h"
#include "typeinfo.capnp.h"

#include "capnp/client/src/answer_conversions.h"
#include "capnp/client/src/wire.h"
#include "extracted/ossi.h"

namespace {

using namespace tormo::network;
using Answer = capnp::MessageReader;

// The connection class converts symbols and breakpoints itself (python/connection/): they
// are read here as it reads them, like every other list.
template <class Symbol>
tormo::extracted::Symbol read_symbol(typename Symbol::Reader symbol) {
    tormo::extracted::Symbol converted;
    converted.valid = true;
    converted.source_name = wire::text(symbol.getSourceName());
    converted.rva = symbol.getRva();
    converted.name = wire::text(symbol.getName());
    if constexpr (requires { symbol.getPrototype(); }) converted.prototype = wire::text(symbol.getPrototype());
    return converted;
}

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
                   wire::convert_all<gen::typeinfo::MaybeTypeDescription>(
                       answer.getRoot<gen::typeinfo::BinaryTypeRegistry::FindNamedResults>().getResults(),
                       [](auto description) { return typeinfo::unpack(description); });
               }},
    Conversion{"open_type_result",
               [](Answer& answer) {
                   typeinfo::unpack(answer.getRoot<gen::typeinfo::BinaryTypeRegistry::ParseTypesResults>().getResult());
               }},
    Conversion{"function_symbols",
               [](Answer& answer) {
                   wire::convert_all<gen::Ossi::FunctionSymbol>(
                       answer.getRoot<gen::Ossi::Binary::AllFunctionSymbolsResults>().getSymbols(),
                       read_symbol<gen::Ossi::FunctionSymbol>);
               }},
    Conversion{"data_symbols",
               [](Answer& answer) {
                   wire::convert_all<gen::Ossi::DataSymbol>(
                       answer.getRoot<gen::Ossi::Binary::AllDataSymbolsResults>().getSymbols(),
                       read_symbol<gen::Ossi::DataSymbol>);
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
                   wire::convert_all<gen::DebuggerBase::Breakpoint>(
                       answer.getRoot<gen::DebuggerBase::BreakpointsResults>().getBreakpoints(),
                       [](auto breakpoint) { return std::pair(breakpoint.getId(), breakpoint.getPc()); });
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto& conversion = conversions[data[0] % conversions.size()];
    // Words as a message is read into: aligned, a trailing partial word dropped.
    auto words = kj::heapArray<capnp::word>((size - 1) / sizeof(capnp::word));
    std::memcpy(words.begin(), data + 1, words.asBytes().size());
    try {
        capnp::FlatArrayMessageReader answer(words, reader_options());
        conversion.convert(answer);
    } catch (const kj::Exception&) {
    } catch (const std::runtime_error&) {
    }
    return 0;
}
