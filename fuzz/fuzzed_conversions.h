#pragma once
// The conversions that the client applies to the features' answers, each with the most that
// one word read off an answer can become: with the reader's traversal budget, the most that
// an answer can convert into.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include <capnp/message.h>

#include "bookmark.capnp.h"
#include "debugger.capnp.h"
#include "stack_events.capnp.h"
#include "stack_events/events_iterator.capnp.h"
#include "typeinfo.capnp.h"

#include "capnp/client/src/answer_conversions.h"
#include "capnp/client/src/recycling_message_stream.h"
#include "capnp/client/src/wire.h"
#include "extracted/ossi.h"

namespace tormo::fuzz {

using namespace tormo::network;
using Answer = capnp::MessageReader;

// What a word read can bring beside the value it becomes: a terminator of a text, or the record
// of a part reached (type descriptions keep one per description and field list, a node and, while
// their table grows, its old and new buckets).
inline constexpr std::size_t bytes_beside_a_value = 64;

// The most that one word read becomes, for a conversion that makes values of the types Ts. A
// list of structs holds a word at least per element (wire::check_carried), made room for at once;
// a pointer that leads elsewhere is a word of its own; a word of text or bytes becomes eight
// bytes. Values held inside others (a field's type) come with their holder.
template <class... Ts>
constexpr std::size_t widest_value_per_word() {
    return std::max({sizeof(capnp::word), sizeof(Ts)...}) + bytes_beside_a_value;
}

struct Conversion {
    const char* name;  // the name of its seeds (fuzz/make_answer_seeds.py)
    void (*convert)(Answer& answer);
    // The most bytes of values that one word read off the answer converts into.
    std::size_t bytes_per_word;
};

inline const std::array conversions{
    Conversion{"frames",
               [](Answer& answer) {
                   stack_events::unpack_frames(answer.getRoot<gen::StackEvents::FramesAtCtxResults>().getFrames());
               },
               widest_value_per_word<stack_events::Frame>()},
    Conversion{"stack_events",
               [](Answer& answer) {
                   wire::convert_all<gen::stack_events::Event>(
                       answer.getRoot<gen::stack_events::EventsIterator::EventsResults>().getEvents(),
                       [](auto event) { return stack_events::unpack(event); });
               },
               widest_value_per_word<stack_events::Event>()},
    Conversion{"memory_access",
               [](Answer& answer) {
                   const auto access = answer.getRoot<gen::memhist::Query::NextResults>().getAccess();
                   if (!access.isNone()) memhist::unpack_memory_access(access.getSome());
               },
               widest_value_per_word<memhist::MemoryAccess>()},
    Conversion{"memory_accesses",
               [](Answer& answer) {
                   wire::convert_all<gen::memhist::MemoryAccess>(
                       answer.getRoot<gen::memhist::Query::NextNResults>().getAccesses(),
                       memhist::unpack_memory_access);
               },
               widest_value_per_word<memhist::MemoryAccess>()},
    Conversion{"process_policies",
               [](Answer& answer) {
                   filter::unpack_policies(
                       answer.getRoot<gen::filter::View::ProcessPoliciesResults>().getProcessPolicies());
               },
               widest_value_per_word<filter::FilteredProcess>()},
    Conversion{"ring_policy",
               [](Answer& answer) {
                   filter::unpack_ring(answer.getRoot<gen::filter::View::RingPolicyResults>().getRingPolicy());
               },
               widest_value_per_word<filter::RingFilterPolicy>()},
    Conversion{
        "filter_range",
        [](Answer& answer) { filter::unpack_range(answer.getRoot<gen::filter::Query::RangeResults>().getRange()); },
        widest_value_per_word<filter::FilterRange>()},
    Conversion{"type_description",
               [](Answer& answer) {
                   typeinfo::unpack(answer.getRoot<gen::typeinfo::BinaryTypeRegistry::ResolveResults>().getResult());
               },
               widest_value_per_word<typeinfo::MaybeTypeDescription, typeinfo::MaybeField>()},
    Conversion{"named_types",
               [](Answer& answer) {
                   typeinfo::unpack(answer.getRoot<gen::typeinfo::BinaryTypeRegistry::FindNamedResults>().getResults());
               },
               widest_value_per_word<typeinfo::MaybeTypeDescription, typeinfo::MaybeField>()},
    Conversion{"open_type_result",
               [](Answer& answer) {
                   typeinfo::unpack(answer.getRoot<gen::typeinfo::BinaryTypeRegistry::ParseTypesResults>().getResult());
               },
               widest_value_per_word<typeinfo::OpenTypeResult>()},
    Conversion{"function_symbols",
               [](Answer& answer) {
                   ossi::unpack_symbols(answer.getRoot<gen::Ossi::Binary::AllFunctionSymbolsResults>().getSymbols());
               },
               widest_value_per_word<extracted::Symbol>()},
    Conversion{"data_symbols",
               [](Answer& answer) {
                   ossi::unpack_symbols(answer.getRoot<gen::Ossi::Binary::AllDataSymbolsResults>().getSymbols());
               },
               widest_value_per_word<extracted::Symbol>()},
    Conversion{"bookmark",
               [](Answer& answer) {
                   const auto found = answer.getRoot<gen::Bookmarks::BookmarkResults>();
                   if (found.hasBookmark()) unpack_bookmark(found.getBookmark());
               },
               widest_value_per_word<Bookmark>()},
    Conversion{"bookmarks",
               [](Answer& answer) {
                   wire::convert_all<gen::Bookmarks::Bookmark>(
                       answer.getRoot<gen::Bookmarks::BookmarksResults>().getBookmarks(), unpack_bookmark);
               },
               widest_value_per_word<Bookmark>()},
    Conversion{"sessions",
               [](Answer& answer) {
                   wire::convert_all<gen::Sessions::Session>(
                       answer.getRoot<gen::Sessions::ListSessionsResults>().getSessions(), unpack_session);
               },
               widest_value_per_word<Session>()},
    Conversion{"breakpoints",
               [](Answer& answer) {
                   debugger::unpack_breakpoints(
                       answer.getRoot<gen::DebuggerBase::BreakpointsResults>().getBreakpoints());
               },
               widest_value_per_word<debugger::Breakpoint>()},
    Conversion{"prototypes",
               [](Answer& answer) { prototypes::unpack_translation_unit(answer.getRoot<gen::Proto::ParseResults>()); },
               widest_value_per_word<prototypes::extracted::Function, prototypes::extracted::Argument, std::string>()},
    Conversion{"os",
               [](Answer& answer) {
                   const auto os = answer.getRoot<gen::Ossi::OsResults>().getOs();
                   if (os.isSome()) ossi::unpack_os(os.getSome());
               },
               widest_value_per_word<ossi::Os>()},
    Conversion{"search_new",
               [](Answer& answer) {
                   search_in_memory::unpack(
                       answer.getRoot<gen::search_in_memory::OnEvent::OnNewParams>().getNewEvent());
               },
               widest_value_per_word<search_in_memory::event::New>()},
    Conversion{"search_first_access",
               [](Answer& answer) {
                   search_in_memory::unpack(
                       answer.getRoot<gen::search_in_memory::OnEvent::OnFirstAccessParams>().getFirstAccess());
               },
               widest_value_per_word<search_in_memory::event::FirstAccess>()},
    Conversion{"search_access",
               [](Answer& answer) {
                   search_in_memory::unpack(
                       answer.getRoot<gen::search_in_memory::OnEvent::OnAccessParams>().getAccess());
               },
               widest_value_per_word<search_in_memory::event::Access>()},
    Conversion{"search_deletion",
               [](Answer& answer) {
                   search_in_memory::unpack(
                       answer.getRoot<gen::search_in_memory::OnEvent::OnDeletionParams>().getDeletion());
               },
               widest_value_per_word<search_in_memory::event::Del>()},
};

// What the reader and its arena take besides the values, and a refusal's exception.
inline constexpr std::size_t fixed_bytes = std::size_t{64} << 10;

// The most bytes that converting an answer of `message_words` words holds at once, when the
// reader lets it through: its traversal budget times what one word read becomes, and the
// fixed part.
inline std::size_t most_bytes_held(const Conversion& conversion, std::size_t message_words) {
    return RecyclingMessageStream::traversal_budget_words(message_words) * conversion.bytes_per_word + fixed_bytes;
}

}  // namespace tormo::fuzz
