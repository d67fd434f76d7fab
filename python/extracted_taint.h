#pragma once
// Python classes of taint analyses: what a script builds to start a taint (register
// slices, tainted data, the builder) and to query its results, the states, changes and
// progress that come back, and the warnings raised while tainting with their texts.

namespace tormo::extracted {

void register_extracted_taint();

}  // namespace tormo::extracted
