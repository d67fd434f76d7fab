#pragma once
// Python classes of what the server's prototype parser understood of a translation unit:
// types, arguments, functions and the parsed unit, shown by the automatic text form.

namespace tormo::python {

void register_capnp_prototypes();

}  // namespace tormo::python
