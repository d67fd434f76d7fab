#pragma once
// Python classes of the type information of a binary: the outcome of parsing its types and
// the type descriptions, a tree through the fields' own types.

namespace tormo::network::typeinfo {

void register_capnp_typeinfo();

}  // namespace tormo::network::typeinfo
