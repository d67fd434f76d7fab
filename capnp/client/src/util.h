#pragma once
// Conversions between the value type tormo::extracted::VirtualAddress and the wire structs
// VirtualAddress and MaybeVirtualAddress, for every client that sends or receives a virtual
// address. Each failure is a std::runtime_error with a fixed text.

#include <optional>

#include "trace/types.capnp.h"

#include "extracted/address.h"

namespace tormo::network::util {

// cs, ds, es, fs, gs and ss; any other value throws "Unexpected segment register".
gen::trace::Register pack_segment_register(extracted::SegmentRegister segment_register);
// The wire registers cs to gs; any other throws "Unexpected segment register".
extracted::SegmentRegister unpack_segment_register(gen::trace::Register wire_register);

// A linear address (register none) becomes `linear`, its segment index dropped; any other
// becomes `logical` with a selector index or a segment register. A failure leaves the
// builder half filled: the caller does not send it.
void pack_virtual_address(const extracted::VirtualAddress& address, gen::trace::VirtualAddress::Builder builder);
// Throws "Unknown virtual address type" or "Unknown segment type" for a union tag this
// client does not know.
extracted::VirtualAddress unpack_virtual_address(gen::trace::VirtualAddress::Reader address);
// `none` is empty; a tag other than `some` and `none` throws "Unknown value in enumeration".
std::optional<extracted::VirtualAddress> unpack_virtual_address(gen::trace::MaybeVirtualAddress::Reader address);

}  // namespace tormo::network::util
