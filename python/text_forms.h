#pragma once
// One-line text forms of the value types, written by stream output operators: the type's
// name and its fields as name=value, counts in decimal and addresses in hexadecimal.
// Python shows them as the repr of the classes. A form that switches the stream to
// hexadecimal switches it back to decimal before it returns, so forms can be nested.

#include <ostream>

#include "arch/register.h"
#include "extracted/address.h"
#include "extracted/address_space.h"
#include "extracted/memory_history.h"
#include "extracted/ossi.h"
#include "extracted/running_context.h"
#include "extracted/search.h"
#include "extracted/sequence.h"
#include "extracted/server.h"
#include "extracted/symbolic.h"

namespace tormo::arch {

std::ostream& operator<<(std::ostream& out, const Register& reg);

}  // namespace tormo::arch

namespace tormo::extracted {

std::ostream& operator<<(std::ostream& out, const VirtualAddress& address);
std::ostream& operator<<(std::ostream& out, const PhysicalAddress& address);
std::ostream& operator<<(std::ostream& out, const logical_address_range& range);
std::ostream& operator<<(std::ostream& out, const address_space& space);
std::ostream& operator<<(std::ostream& out, const memory_range& range);
std::ostream& operator<<(std::ostream& out, const port_range& range);

std::ostream& operator<<(std::ostream& out, memory_access::access_type type);
std::ostream& operator<<(std::ostream& out, const memory_access& access);

std::ostream& operator<<(std::ostream& out, const log& entry);
// Python shows it as the str of ServerSummary, which has no repr of its own.
std::ostream& operator<<(std::ostream& out, const server_summary& summary);

std::ostream& operator<<(std::ostream& out, const symbolic& value);
std::ostream& operator<<(std::ostream& out, const symbolic_context& context);

std::ostream& operator<<(std::ostream& out, const numeric_register& reg);
std::ostream& operator<<(std::ostream& out, const float_register& reg);
std::ostream& operator<<(std::ostream& out, const vector_register& reg);
std::ostream& operator<<(std::ostream& out, const memory_page_chunk& chunk);

std::ostream& operator<<(std::ostream& out, const search_request& request);
std::ostream& operator<<(std::ostream& out, const search_item& item);
std::ostream& operator<<(std::ostream& out, const search_result& result);

std::ostream& operator<<(std::ostream& out, const PhysicalMemoryRegion& region);
std::ostream& operator<<(std::ostream& out, const Process& process);
std::ostream& operator<<(std::ostream& out, const Binary& binary);
std::ostream& operator<<(std::ostream& out, const MappedMemoryArea& area);
std::ostream& operator<<(std::ostream& out, const MappedBinary& binary);
std::ostream& operator<<(std::ostream& out, const Symbol& symbol);
std::ostream& operator<<(std::ostream& out, const SymbolContext& context);

std::ostream& operator<<(std::ostream& out, const mini_sequence& sequence);
std::ostream& operator<<(std::ostream& out, const instruction& instruction);
std::ostream& operator<<(std::ostream& out, const sequence_in_run& sequence);
std::ostream& operator<<(std::ostream& out, const sequence_instructions& sequence);

}  // namespace tormo::extracted
