#pragma once
// Python classes that the rest of the module builds on: the basic maps and lists (the
// byte list among them), integer and address ranges with their optionals, the paged
// memory-history and strings queries with their keys and results, logs, accessed
// strings, the framebuffer description and scenario items.

namespace tormo::extracted {

void registerExtractedClasses();

}  // namespace tormo::extracted
