#pragma once
// Python classes of what scripts share through the server: sessions, bookmarks, their
// lists and the optional bookmark of a lookup.

namespace tormo::python {

// The lists and the optional, then the classes: the connection registers its optional
// virtual address between the two.
void register_collaboration_wrappers();
void register_collaboration_classes();

}  // namespace tormo::python
