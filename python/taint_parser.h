#pragma once
// Python surface of the taint-marker parser: taint_parse_marker, taint_parse_memory_range
// and the classes of their results.

namespace tormo::python {

void register_taint_parser();

}  // namespace tormo::python
