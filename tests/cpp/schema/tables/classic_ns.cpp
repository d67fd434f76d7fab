/*
 * Holds the expected shape of the `classic_ns.capnp` schema, one interface with a single method,
 * as a constant table for the schema tests.
 */
#include "classic_ns.capnp.h"
#include "tests/cpp/schema/expected_schema.h"

#include <type_traits>

namespace tormo::schema_test {

// clang-format off: each node, method and field keeps its hand-laid row.
static_assert(std::is_class_v<network::gen::NetworkService>);

const SchemaFile& classic_ns_schema() {
    // The 3 is the listed interface plus a parameter and a result struct for `call`. Its
    // parameters need one data word and one pointer.
    static const SchemaFile file{
        "classic_ns.capnp", 0x8affbb1642fed0e1, 3,
        {
            interface("classic_ns.capnp:NetworkService", TORMO_NODE(ddc04b3db2d10e0f),
                      {
                            {0, "call",
                             TORMO_NODE(91eddc03756b069c),
                             {1, 1, {{"serviceId", 0, u16_at(0)}, {"service", 1, ptr(0)}}},
                             TORMO_NODE(a572da16900a7d70), {0, 1, {{"result", 0, ptr(0)}}},
                             Hint::no_pipelining},
                      }),
        }};
    return file;
}
// clang-format on

}  // namespace tormo::schema_test
