/*
 * States the expected `prototypes.capnp` schema, an interface with one parsing method and the
 * structs for types, arguments and functions, as a constant table built on the first call to
 * `prototypes_schema()`.
 */
#include "prototypes.capnp.h"
#include "tests/cpp/schema/expected_schema.h"

#include <type_traits>

namespace tormo::schema_test {

// clang-format off: each node, method and field keeps its hand-laid row.
static_assert(std::is_class_v<network::gen::Proto>);

const SchemaFile& prototypes_schema() {
    // The 6 is four listed nodes plus the parameter and result structs of `parse`. In
    // `Proto.Type`, `size` has ordinal 2 but sits in data word 0, because the two fields before it
    // are pointers and take no data room.
    static const SchemaFile file{
        "prototypes.capnp", 0xb7b11d84408ec3b0, 6,
        {
            interface("prototypes.capnp:Proto", TORMO_NODE(b9a501ad0c441f39),
                      {
                            {0, "parse", TORMO_NODE(8cc2c3efcab3eb3e),
                             {0, 1, {{"translationUnit", 0, ptr(0)}}},
                             TORMO_NODE(efd090942ddb531b),
                             {0, 3,
                              {{"functions", 0, ptr(0)},
                               {"unknownTypes", 1, ptr(1)},
                               {"diagnostics", 2, ptr(2)}}},
                             Hint::no_pipelining},
                      }),
            structure("prototypes.capnp:Proto.Type", TORMO_NODE(911e40936455176e),
                      {1, 2, {{"name", 0, ptr(0)}, {"canonical", 1, ptr(1)}, {"size", 2, word(0)}}}),
            structure("prototypes.capnp:Proto.Argument", TORMO_NODE(b08cb340787f06f4),
                      {0, 2, {{"name", 0, ptr(0)}, {"type", 1, ptr(1)}}}),
            structure("prototypes.capnp:Proto.Function", TORMO_NODE(f86a9579778c6848),
                      {0, 3, {{"name", 0, ptr(0)}, {"result", 1, ptr(1)}, {"arguments", 2, ptr(2)}}}),
        }};
    return file;
}
// clang-format on

}  // namespace tormo::schema_test
