/*
 * Builds the expected description of one Cap'n Proto file as plain data: its nodes, their ids, the
 * wire position of each field, and the pipelining hint of each method. Method rows run ordinal,
 * name, parameter id and layout, result id and layout, hint, so parameters and results never
 * appear as nodes of their own. The layouts used more than once are locals, which the single
 * static table reads while it is built. The static assertion stops the build if the generated
 * header no longer declares Query as a class.
 */
#include "search_in_memory.capnp.h"
#include "tests/cpp/schema/expected_schema.h"

#include <type_traits>

namespace tormo::schema_test {

// clang-format off: each node, method and field keeps its hand-laid row.
static_assert(std::is_class_v<network::gen::search_in_memory::Query>);

// The table is built on the first call, and later calls return a reference to the same object, so
// callers can hold it for as long as statics live.
const SchemaFile& search_in_memory_schema() {
    // Stands for a struct without data words, pointers or fields: the parameters of progress and
    // the results of the four OnEvent methods.
    const Layout empty{0, 0, {}};
    // Three data words and one pointer. Ordinals run through both sections while positions restart
    // in each, so virtualAddress is ordinal 3 yet sits in pointer slot 0. AccessEvent can't share
    // this layout because its size field needs a fourth word.
    const Layout match_at{3, 1,
                          {{"matchId", 0, word(0)},
                           {"transitionId", 1, word(1)},
                           {"startAddress", 2, word(2)},
                           {"virtualAddress", 3, ptr(0)}}};
    // The 24 is the 8 nodes listed below plus a parameter and a result struct for each of the 8
    // methods (2 + 2 + 4), so adding a method raises it by two. A hint can't be read off the
    // layout: query and progress both answer one pointer, but only query is pipelinable.
    static const SchemaFile file{
        "search_in_memory.capnp", 0xc3a774c4f6b6f0e2, 24,
        {
            interface("search_in_memory.capnp:SearchView", TORMO_NODE(ef23cb9075111065),
                      {
                            {0, "filterByTransition", TORMO_NODE(eeda274963473389),
                             {0, 1, {{"range", 0, ptr(0)}}}, TORMO_NODE(e26e915867859051),
                             {0, 1, {{"filteredView", 0, ptr(0)}}}, Hint::pipelinable},
                            {1, "query", TORMO_NODE(c21efae0ffbe5d61),
                             {0, 1, {{"pattern", 0, ptr(0)}}}, TORMO_NODE(e18f9cbe55e7afba),
                             {0, 1, {{"query", 0, ptr(0)}}}, Hint::pipelinable},
                      }),
            interface("search_in_memory.capnp:Query", TORMO_NODE(a651a8489d96fe89),
                      {
                            {0, "advance", TORMO_NODE(b7429cc2012d248f),
                             {1, 1, {{"onEvent", 0, ptr(0)}, {"milliseconds", 1, word(0)}}},
                             TORMO_NODE(a82c4c2a29f2cfbb), {1, 0, {{"finished", 0, bit(0)}}},
                             Hint::no_pipelining},
                            {1, "progress", TORMO_NODE(e305897d8da80739), empty,
                             TORMO_NODE(879ef8a8406093cf), {0, 1, {{"progress", 0, ptr(0)}}},
                             Hint::no_pipelining},
                      }),
            structure("search_in_memory.capnp:NewEvent", TORMO_NODE(88f6101e3461375a), match_at),
            structure("search_in_memory.capnp:FirstAccessEvent", TORMO_NODE(b2ce89cad3aaa547),
                      match_at),
            structure("search_in_memory.capnp:AccessEvent", TORMO_NODE(d47ee1b770dfab86),
                      {4, 1,
                       {{"matchId", 0, word(0)},
                        {"transitionId", 1, word(1)},
                        {"offset", 2, word(2)},
                        {"size", 3, word(3)},
                        {"virtualAddress", 4, ptr(0)}}}),
            structure("search_in_memory.capnp:DelEvent", TORMO_NODE(c8e00a780eda67a2),
                      {2, 1,
                       {{"matchId", 0, word(0)},
                        {"transitionId", 1, word(1)},
                        {"virtualAddress", 2, ptr(0)}}}),
            structure("search_in_memory.capnp:Progress", TORMO_NODE(89d33f33718a0a22),
                      {1, 0, {{"currentTransitionId", 0, word(0)}}}),
            interface("search_in_memory.capnp:OnEvent", TORMO_NODE(ace741f398975640),
                      {
                            {0, "onNew", TORMO_NODE(b0bb79c8f403ae5e),
                             {0, 1, {{"newEvent", 0, ptr(0)}}}, TORMO_NODE(81cc6480fb51cd0b), empty,
                             Hint::no_pipelining},
                            {1, "onFirstAccess", TORMO_NODE(b4ad7e76d211a667),
                             {0, 1, {{"firstAccess", 0, ptr(0)}}}, TORMO_NODE(f0be58662afbbdd0),
                             empty, Hint::no_pipelining},
                            {2, "onAccess", TORMO_NODE(b9dcbbde1ac9e3fd),
                             {0, 1, {{"access", 0, ptr(0)}}}, TORMO_NODE(f44cfba936af4658), empty,
                             Hint::no_pipelining},
                            {3, "onDeletion", TORMO_NODE(991e66c3c2487845),
                             {0, 1, {{"deletion", 0, ptr(0)}}}, TORMO_NODE(83ef4c78d5fdbc08), empty,
                             Hint::no_pipelining},
                      }),
        }};
    return file;
}
// clang-format on

}  // namespace tormo::schema_test
