#pragma once
// Python classes of a sequence search: search_request, search_item with its list, and
// search_result.

namespace tormo::extracted {

void register_extracted_search();

}  // namespace tormo::extracted
