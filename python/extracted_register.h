#pragma once
// Python classes of the register values of a running context: register_category,
// numeric_register, float_register, vector_register, memory_page_chunk and their list
// and maps.

namespace tormo::extracted {

void register_extracted_register();

}  // namespace tormo::extracted
