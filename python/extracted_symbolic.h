#pragma once
// Python classes of symbolic values: symbolic_type, symbolic and its list.

namespace tormo::extracted {

void register_extracted_symbolic();

}  // namespace tormo::extracted
