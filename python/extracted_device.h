#pragma once
// Python classes of device ranges and memory accesses: memory_range, port_range,
// memory_access and their lists.

namespace tormo::extracted {

void register_extracted_device();

}  // namespace tormo::extracted
