#pragma once
// Python classes of the positions in a run: execution_point, execution_range and their
// lists.

namespace tormo::extracted {

void register_extracted_execution();

}  // namespace tormo::extracted
