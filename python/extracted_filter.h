#pragma once
// Python classes of the criteria of a sequence search: the enumerations criterion_type,
// criterion_effect and criterion_accuracy, criterion and its list.

namespace tormo::extracted {

void register_extracted_filter();

}  // namespace tormo::extracted
