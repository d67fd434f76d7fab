#pragma once
// Python classes of a sequence with its decoded instructions: sequence_instructions and
// its list.

namespace tormo::extracted {

void register_extracted_information();

}  // namespace tormo::extracted
