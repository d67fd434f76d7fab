/*
 * Gives the expected `memory_history.capnp` schema as one constant table: a view interface whose
 * filter and ordering calls answer with further views, a query interface that hands out accesses,
 * and the records they exchange. The first call to `memory_history_schema()` builds the table from
 * three shared layouts and rows written in place. Data fields are given as a bit offset and a
 * width, or as a single bit, so a row can be checked by adding up widths.
 */
#include "memory_history.capnp.h"
#include "tests/cpp/schema/expected_schema.h"

#include <type_traits>

namespace tormo::schema_test {

// clang-format off: each node, method and field keeps its hand-laid row.
static_assert(std::is_class_v<network::gen::memhist::MemoryHistoryView>);

// The protocol lists one parameter and result struct pair of this file (`Query.nextN`); the
// other pairs are written here as the derivation gives them, which the test recomputes.
const SchemaFile& memory_history_schema() {
    const Layout empty{0, 0, {}};
    // The two range filters share this parameter shape but not a struct id, because Cap'n Proto
    // gives the implicit parameter struct of a method an id of its own.
    const Layout range{0, 1, {{"range", 0, ptr(0)}}};
    // Result of the three filter calls. `orderByTransition` has the same shape but names its field
    // `orderedView`, so it cannot use this layout.
    const Layout filtered_view{0, 1, {{"filteredView", 0, ptr(0)}}};
    // Pointers are counted apart from data. In `MemoryAccess`, `physicalAddress` covers bits 128
    // to 191 and `virtualAddress` goes to the pointer section, so `size` follows directly at 192.
    // `operation` at 256 opens a fifth word, hence five data words and one pointer. The 21 is
    // seven listed nodes plus two structs for each of seven methods.
    static const SchemaFile file{
        "memory_history.capnp", 0xb119738e684cf381, 21,
        {
            enumeration("memory_history.capnp:Order", TORMO_NODE(fe8a8ea21b39705d),
                        {"unordered", "ascending", "descending"}),
            structure("memory_history.capnp:MemoryAccess", TORMO_NODE(dd8bbc2a3accc332),
                      {5, 1,
                       {{"rowid", 0, bits(0, 64)},
                        {"transition", 1, bits(64, 64)},
                        {"physicalAddress", 2, bits(128, 64)},
                        {"virtualAddress", 3, ptr(0)},
                        {"size", 4, bits(192, 64)},
                        {"operation", 5, bits(256, 16)}}}),
            enumeration("memory_history.capnp:MemoryAccess.Operation", TORMO_NODE(80d3b713294be914),
                        {"unknown", "read", "write", "execute"}),
            structure("memory_history.capnp:MaybeMemoryAccess", TORMO_NODE(cfe450c57f917669),
                      {1, 1, {{"some", 0, ptr(0), 0}, {"none", 1, no_data(), 1}}, {2, 0}}),
            interface("memory_history.capnp:MemoryHistoryView", TORMO_NODE(e1ef78885bb365c5),
                      {
                            {0, "filterByTransition", TORMO_NODE(a32b3e49b965e034), range,
                             TORMO_NODE(c565d60a70ffd6fb), filtered_view, Hint::pipelinable},
                            {1, "filterByPhysicalAddress", TORMO_NODE(cdd910b7163d1982), range,
                             TORMO_NODE(f674ed118a8ab6ae), filtered_view, Hint::pipelinable},
                            {2, "filterByOperation", TORMO_NODE(c23190dff5f87fe3),
                             {0, 1, {{"operations", 0, ptr(0)}}}, TORMO_NODE(ef040a4e47544b6b),
                             filtered_view, Hint::pipelinable},
                            {3, "orderByTransition", TORMO_NODE(abbc5a346027e117),
                             {1, 0, {{"order", 0, bits(0, 16)}}}, TORMO_NODE(8de61cf729d66cc9),
                             {0, 1, {{"orderedView", 0, ptr(0)}}}, Hint::pipelinable},
                            {4, "query", TORMO_NODE(d00eb123d8e1a78e), empty,
                             TORMO_NODE(a860e67a30ec4500), {0, 1, {{"query", 0, ptr(0)}}},
                             Hint::pipelinable},
                      }),
            structure("memory_history.capnp:MemoryHistoryView.OperationFilter",
                      TORMO_NODE(a4da18748ebc368a),
                      {1, 0, {{"read", 0, bit(0)}, {"write", 1, bit(1)}, {"execute", 2, bit(2)}}}),
            interface("memory_history.capnp:Query", TORMO_NODE(84bcb7aa1f8b0ff3),
                      {
                            {0, "next", TORMO_NODE(d74e77c10c09ac83), empty,
                             TORMO_NODE(971a844069d16cfb), {0, 1, {{"access", 0, ptr(0)}}},
                             Hint::no_pipelining},
                            {1, "nextN", TORMO_NODE(8883650f34e7af0c), {1, 0, {{"n", 0, bits(0, 64)}}},
                             TORMO_NODE(903d38494d89c5aa), {0, 1, {{"accesses", 0, ptr(0)}}},
                             Hint::no_pipelining},
                      }),
        }};
    // The object lives until the program ends, so callers can keep the reference.
    return file;
}
// clang-format on

}  // namespace tormo::schema_test
