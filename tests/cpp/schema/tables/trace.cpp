#include "trace.capnp.h"
#include "tests/cpp/schema/expected_schema.h"

#include <type_traits>

namespace tormo::schema_test {

// clang-format off: each node, method and field keeps its hand-laid row.
static_assert(std::is_class_v<network::gen::Trace>);

// The protocol lists one parameter and result struct pair of this file (`transition`); the
// other pairs are written here as the derivation gives them, which the test recomputes.
const SchemaFile& trace_schema() {
    const Layout by_transition{1, 0, {{"transitionId", 0, word(0)}}};
    const Layout context{0, 1, {{"context", 0, ptr(0)}}};
    static const SchemaFile file{
        "trace.capnp", 0x8cc2c32ef5e6493f, 11,
        {
            interface("trace.capnp:Trace", TORMO_NODE(ddf3ee2a491cc54a),
                      {
                            {0, "transitionCount", TORMO_NODE(d8ae9ea9db1a6c21), {0, 0, {}},
                             TORMO_NODE(96103839481ba020), {1, 0, {{"transitionCount", 0, word(0)}}},
                             Hint::no_pipelining},
                            {1, "transition", TORMO_NODE(e563f1dc257300d1), by_transition,
                             TORMO_NODE(93527fbe651117ea), {0, 1, {{"transition", 0, ptr(0)}}},
                             Hint::pipelinable},
                            {2, "contextBefore", TORMO_NODE(c33cc6e8cdfdb970), by_transition,
                             TORMO_NODE(b2f0e13cb8e2cef8), context, Hint::pipelinable},
                            {3, "contextAfter", TORMO_NODE(ab2a96f85dddf8bb), by_transition,
                             TORMO_NODE(ecb53286ee2860f7), context, Hint::pipelinable},
                            {4, "contextAt", TORMO_NODE(846c7c4afa75a716),
                             {1, 0, {{"contextId", 0, word(0)}}}, TORMO_NODE(dd3bf71d67e081eb), context,
                             Hint::pipelinable},
                      }),
        }};
    return file;
}
// clang-format on

}  // namespace tormo::schema_test
