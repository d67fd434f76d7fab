#pragma once
// Python classes of executed code: mini_sequence, instruction, sequence_in_run, their
// lists and the map from a sequence node to its executions.

namespace tormo::extracted {

void register_extracted_sequence();

}  // namespace tormo::extracted
