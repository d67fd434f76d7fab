#pragma once
// The conversions that turn the features' answers into the library's values, each defined
// beside the client that applies it, and the limits of the reader the answers come through:
// together, what the fuzzer of answers (fuzz/) feeds. Each failure is a std::runtime_error
// of the conversion, or the reader's kj::Exception.

#include <optional>
#include <vector>

#include <capnp/list.h>
#include <capnp/message.h>

#include "extracted/ossi.h"

#include "debugger.capnp.h"
#include "filter.capnp.h"
#include "memory_history.capnp.h"
#include "ossi.capnp.h"
#include "prototypes.capnp.h"
#include "search_in_memory.capnp.h"
#include "session.capnp.h"
#include "stack_events/types.capnp.h"
#include "trace/types.capnp.h"

#include "capnp/client/src/bookmarks_impl.h"
#include "capnp/client/src/breakpoint.h"
#include "capnp/client/src/filter.h"
#include "capnp/client/src/memory_history.h"
#include "capnp/client/src/ossi.h"
#include "capnp/client/src/prototypes_client.h"
#include "capnp/client/src/search_in_memory.h"
#include "capnp/client/src/sessions.h"
#include "capnp/client/src/stack_events.h"
#include "capnp/client/src/typeinfo.h"

namespace tormo::network {

// What the connection's reader accepts: its traversal and nesting limits.
capnp::ReaderOptions reader_options();

Session unpack_session(gen::Sessions::Session::Reader session);

namespace debugger {
std::vector<Breakpoint> unpack_breakpoints(capnp::List<gen::DebuggerBase::Breakpoint>::Reader list);
}  // namespace debugger

namespace memhist {
// Throws "Unknown memory access operation" for an operation this client does not know.
MemoryAccess unpack_memory_access(gen::memhist::MemoryAccess::Reader wire);
}  // namespace memhist

namespace filter {
// Throws "Unknown capnproto ring filter policy" for a policy this client does not know.
RingFilterPolicy unpack_ring(gen::filter::RingFilterPolicy ring);
std::vector<FilteredProcess> unpack_policies(gen::filter::ProcessFilterPolicyList::Reader list);
std::optional<FilterRange> unpack_range(gen::trace::MaybeContextRange::Reader range);
}  // namespace filter

namespace ossi {
// Throws "Unsupported OS family", "Unsupported OS archi" or "Unsupported OS version" for a
// value this client does not know.
Os unpack_os(gen::Ossi::OS::Reader wire);
// The symbols of a page, each valid.
std::vector<extracted::Symbol> unpack_symbols(capnp::List<gen::Ossi::FunctionSymbol>::Reader list);
std::vector<extracted::Symbol> unpack_symbols(capnp::List<gen::Ossi::DataSymbol>::Reader list);
}  // namespace ossi

namespace prototypes {
extracted::ParsedTranslationUnit unpack_translation_unit(gen::Proto::ParseResults::Reader answer);
}  // namespace prototypes

namespace search_in_memory {
event::New unpack(gen::search_in_memory::NewEvent::Reader wire);
event::FirstAccess unpack(gen::search_in_memory::FirstAccessEvent::Reader wire);
event::Access unpack(gen::search_in_memory::AccessEvent::Reader wire);
event::Del unpack(gen::search_in_memory::DelEvent::Reader wire);
}  // namespace search_in_memory

namespace stack_events {
std::vector<Frame> unpack_frames(capnp::List<gen::stack_events::Frame>::Reader frames);
}  // namespace stack_events

}  // namespace tormo::network
