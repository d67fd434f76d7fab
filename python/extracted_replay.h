#pragma once
// Python classes of the replay values: Context with its register map, and
// PhysicalMemoryRegion with its list.

namespace tormo::extracted {

void register_extracted_replay();

}  // namespace tormo::extracted
