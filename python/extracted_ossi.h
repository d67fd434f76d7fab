#pragma once
// Python classes of the guest operating system: its description (Os, its version and
// kernel version, their enumerations and optionals), threads, processes, binaries and
// their mappings, symbols and the symbol context of a position.

namespace tormo::extracted {

void register_extracted_ossi();

}  // namespace tormo::extracted
