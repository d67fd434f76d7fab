/*
 * Describes the expected wire form of the session interfaces, including the types nested in
 * Sessions, whose names carry the outer type after the colon, as in Sessions.Session. Calls with
 * results run through Sessions, while both Subscriber methods return nothing. The table is a
 * function-local static built from two shared layouts on the first call.
 */
#include "session.capnp.h"
#include "tests/cpp/schema/expected_schema.h"

#include <type_traits>

namespace tormo::schema_test {

// clang-format off: each node, method and field keeps its hand-laid row.
static_assert(std::is_class_v<network::gen::Sessions>);

const SchemaFile& session_schema() {
    // Used for the parameters of listSessions and the results of both Subscriber callbacks.
    const Layout empty{0, 0, {}};
    // One flag still costs a whole data word, since Cap'n Proto sizes the data section in 64-bit
    // words. Both publish methods answer with it, so a change here alters the two results
    // together.
    const Layout notified{1, 0, {{"wasNotified", 0, bit(0)}}};
    // Four nodes and seven methods give 4 + 2 * 7 = 18; Subscription counts as a node though its
    // method list is empty. In publishAddress the size field has ordinal 2 but takes data word 0,
    // and addressName, ordinal 3, takes pointer slot 2, which gives the sizes {1, 3}.
    static const SchemaFile file{
        "session.capnp", 0x80ea555f611a3d48, 18,
        {
            interface(
                "session.capnp:Sessions", TORMO_NODE(cf5fa68821536dbc),
                {
                    {0, "subscribe", TORMO_NODE(dd18cf659b7e94fd),
                     {0, 2, {{"session_name", 0, ptr(0)}, {"subscriber", 1, ptr(1)}}},
                     TORMO_NODE(ccf721a1bda4a432), {0, 1, {{"subscription", 0, ptr(0)}}},
                     Hint::pipelinable},
                    {1, "publishTransition", TORMO_NODE(8f2ba4c46b9e6016),
                     {1, 1, {{"session_name", 0, ptr(0)}, {"transition", 1, word(0)}}},
                     TORMO_NODE(e79b8c91492660aa), notified, Hint::no_pipelining},
                    {2, "listSessions", TORMO_NODE(8fbd3d3dba8c678e), empty,
                     TORMO_NODE(f0a26b28e528e610), {0, 1, {{"sessions", 0, ptr(0)}}},
                     Hint::no_pipelining},
                    {3, "pingSession", TORMO_NODE(846f6601819219d5),
                     {0, 1, {{"session_name", 0, ptr(0)}}}, TORMO_NODE(9f2e417b923f9a22),
                     {1, 0, {{"subscriberCount", 0, word(0)}}}, Hint::no_pipelining},
                    {4, "publishAddress", TORMO_NODE(bbc186eac1c7e595),
                     {1, 3,
                      {{"session_name", 0, ptr(0)},
                       {"address", 1, ptr(1)},
                       {"size", 2, word(0)},
                       {"addressName", 3, ptr(2)}}},
                     TORMO_NODE(b6e256064c9a9031), notified, Hint::no_pipelining},
                }),
            structure("session.capnp:Sessions.Session", TORMO_NODE(de771ce7948966b9),
                      {1, 1, {{"name", 0, ptr(0)}, {"subscriberCount", 1, word(0)}}}),
            interface("session.capnp:Sessions.Subscription", TORMO_NODE(81636476e218e036), {}),
            interface("session.capnp:Sessions.Subscriber", TORMO_NODE(eb1e0e5928e98232),
                      {
                            {0, "onPublishTransition", TORMO_NODE(eaba1eac8852a53f),
                             {1, 0, {{"transition", 0, word(0)}}}, TORMO_NODE(b6fc6e41d96fd887), empty,
                             Hint::no_pipelining},
                            {1, "onPublishAddress", TORMO_NODE(e8bb07d85dac0924),
                             {1, 2,
                              {{"address", 0, ptr(0)}, {"size", 1, word(0)}, {"addressName", 2, ptr(1)}}},
                             TORMO_NODE(b0204532c08a579d), empty, Hint::no_pipelining},
                      }),
        }};
    return file;
}
// clang-format on

}  // namespace tormo::schema_test
