#pragma once
// Python classes of the addresses: SegmentRegister, VirtualAddress, PhysicalAddress,
// logical_address_range and their lists.

namespace tormo::extracted {

void register_extracted_addresses();

}  // namespace tormo::extracted
