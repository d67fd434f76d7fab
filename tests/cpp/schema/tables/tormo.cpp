/*
 * Lists the expected layout of the bootstrap interface, through which a client reaches the other
 * services, and of the server information types. A helper writes the rows that share one shape,
 * and an immediately invoked lambda finishes the interface node before it enters the static table.
 * Both run only while the table is initialised on the first call.
 */
#include "tormo.capnp.h"
#include "tests/cpp/schema/expected_schema.h"

#include <type_traits>

namespace tormo::schema_test {

// clang-format off: each node, method and field keeps its hand-laid row.
static_assert(std::is_class_v<network::gen::TormoServer>);

namespace {

// Every bootstrap method takes nothing and, but for `ping`, answers one `result` pointer.
Method hand_out(std::uint16_t ordinal, const char* name, NodeRef params, NodeRef results,
                Hint hint = Hint::pipelinable) {
    // The values fill Method in member order: the parameter layout is empty and the result layout
    // has no data words and one pointer in slot 0. A method with any argument or a different
    // result can't use this helper; ping is spelled out below because its result is empty.
    return {ordinal, name, params, {0, 0, {}}, results, {0, 1, {{"result", 0, ptr(0)}}}, hint};
}

}  // namespace

const SchemaFile& tormo_schema() {
    // Four nodes and fourteen methods give 4 + 2 * 14 = 32.
    static const SchemaFile file{
        "tormo.capnp", 0xf9ddf1c3b93de939, 32,
        {
            [] {
                // Elements of a braced list are const once they are in it, so the node is made as
                // a local that can still be changed. serverInfo overrides the helper's default
                // hint, although its result has the same one-pointer layout as the pipelinable
                // methods.
                auto server = interface(
                    "tormo.capnp:TormoServer", TORMO_NODE(c293cac7816a1b2f),
                    {
                        hand_out(0, "networkService", TORMO_NODE(ea8429168c5635fd),
                                 TORMO_NODE(abe117f003e82394)),
                        hand_out(1, "sessions", TORMO_NODE(8c81b86ccbc7c999),
                                 TORMO_NODE(a9020cfb119b959b)),
                        {2, "ping", TORMO_NODE(d9a20e0a6c8c177b), {0, 0, {}},
                         TORMO_NODE(98f8e753ccaaced8), {0, 0, {}}, Hint::no_pipelining},
                        hand_out(3, "trace", TORMO_NODE(ffe41747fea2ec0d),
                                 TORMO_NODE(a3c87b93c65f8044)),
                        hand_out(4, "bookmarks", TORMO_NODE(872b2faec00bd32e),
                                 TORMO_NODE(eb1780570148e796)),
                        hand_out(5, "ossi", TORMO_NODE(92b60bbd5cd481a4),
                                 TORMO_NODE(e6b218dbe2f96ff6)),
                        hand_out(6, "searchInMemory", TORMO_NODE(bafc559f56ad5332),
                                 TORMO_NODE(f465baeeec482705)),
                        hand_out(7, "debugger", TORMO_NODE(ee92a7916d545556),
                                 TORMO_NODE(e0bec6957cb84bd6)),
                        hand_out(8, "prototypes", TORMO_NODE(8b7d6ee764eb24c1),
                                 TORMO_NODE(9829b310600b9290)),
                        hand_out(9, "filters", TORMO_NODE(bcd1b6215cf1278f),
                                 TORMO_NODE(eb9094bbc68774ae)),
                        hand_out(10, "stackEvents", TORMO_NODE(a41e7d15cc38fdd1),
                                 TORMO_NODE(ad25249df7e4e342)),
                        hand_out(11, "memoryHistory", TORMO_NODE(c45a5ee0bc57fd39),
                                 TORMO_NODE(c642ece9dfbf24d6)),
                        hand_out(12, "memoryWatchers", TORMO_NODE(b557fafffbacccc8),
                                 TORMO_NODE(d69d5df50008c102)),
                        hand_out(13, "serverInfo", TORMO_NODE(c74f4e38158fad07),
                                 TORMO_NODE(cdc037a5131bbb3d), Hint::no_pipelining),
                    });
                // The call above takes just a name, an id and the methods, so this flag is set
                // separately. It is set for this node alone; the three structs below keep the
                // default.
                server.written_out_id = true;
                return server;
            }(),
            structure("tormo.capnp:TormoServer.ServerInfoTrace", TORMO_NODE(8bcf621c84f22e6c),
                      {0, 3,
                       {{"version", 0, ptr(0)}, {"project", 1, ptr(1)}, {"tracePath", 2, ptr(2)}}}),
            structure("tormo.capnp:TormoServer.ServerInfoVmi", TORMO_NODE(b0ff924ba9677bb7),
                      {0, 1, {{"version", 0, ptr(0)}}}),
            structure("tormo.capnp:TormoServer.ServerInfo", TORMO_NODE(9be2b2e3e9fc9d41),
                      {1, 1, {{"trace", 0, ptr(0), 0}, {"vmi", 1, ptr(0), 1}}, {2, 0}}),
        }};
    return file;
}
// clang-format on

}  // namespace tormo::schema_test
