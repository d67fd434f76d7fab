#pragma once
// Python classes of machine contexts: running_context with its address look-ups,
// running_context_range, symbolic_context and its list.

namespace tormo::extracted {

void register_extracted_context();

}  // namespace tormo::extracted
