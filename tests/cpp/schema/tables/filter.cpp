/*
 * Records what the `filter.capnp` schema should look like: interfaces for filters, views and
 * queries, with their policy structs and enums. `filter_schema()` first makes the layouts that
 * recur, then a static table that uses them, and it returns that same table on later calls. The
 * interfaces lead to one another: `all` yields a view, a view yields filtered views or a query,
 * and `view` on a query leads back.
 */
#include "filter.capnp.h"
#include "tests/cpp/schema/expected_schema.h"

#include <type_traits>

namespace tormo::schema_test {

// clang-format off: each node, method and field keeps its hand-laid row.
static_assert(std::is_class_v<network::gen::filter::View>);

// Enum fields are 16 bits wide in Cap'n Proto, and `u16_at` counts in bytes. In
// `ProcessFilterPolicyList.Entry` the id fills bytes 0 to 7, so `policy` starts at byte 8 and the
// struct needs two data words. Enum names carry no number here; their place in the list stands for
// it, so `allRings` is 0 and `r0Only` is 2.
const SchemaFile& filter_schema() {
    // A call without arguments still has a parameter struct with its own id, so the rows pair this
    // one layout with different ids.
    const Layout empty{0, 0, {}};
    const Layout by_context{1, 0, {{"contextId", 0, word(0)}}};
    // The three range queries answer with this shape. They are marked `no_pipelining` although the
    // result is a pointer, while `query`, also one pointer, is `pipelinable`; the hint cannot be
    // read off the layout.
    const Layout range{0, 1, {{"range", 0, ptr(0)}}};
    // The 31 is seven listed nodes plus two structs for each of the twelve methods, 7 + 24.
    static const SchemaFile file{
        "filter.capnp", 0xd9070dfc839d15b7, 31,
        {
            interface("filter.capnp:Filters", TORMO_NODE(bd1099b2369f5f81),
                      {
                            {0, "all", TORMO_NODE(c972eb8ccf60db08), empty,
                             TORMO_NODE(d9843afa3225ea62), {0, 1, {{"view", 0, ptr(0)}}},
                             Hint::pipelinable},
                      }),
            enumeration("filter.capnp:ProcessFilterPolicy", TORMO_NODE(833ea26489624cd1),
                        {"shown", "hidden"}),
            structure("filter.capnp:ProcessFilterPolicyList", TORMO_NODE(fb0aba0468e3271f),
                      {0, 1, {{"entries", 0, ptr(0)}}}),
            structure("filter.capnp:ProcessFilterPolicyList.Entry", TORMO_NODE(8a70211d2b82076f),
                      {2, 1, {{"id", 0, word(0)}, {"process", 1, ptr(0)}, {"policy", 2, u16_at(8)}}}),
            enumeration("filter.capnp:RingFilterPolicy", TORMO_NODE(9a402c541a5a83ff),
                        {"allRings", "r3Only", "r0Only"}),
            interface(
                "filter.capnp:View", TORMO_NODE(874a4c04e65f6adf),
                {
                    {0, "filterByProcess", TORMO_NODE(8b1308ea9b6a8920),
                     {0, 1, {{"processes", 0, ptr(0)}}}, TORMO_NODE(fc13955ddc5c6e18),
                     {0, 1, {{"filteredView", 0, ptr(0)}}}, Hint::pipelinable},
                    {1, "filterByRing", TORMO_NODE(ae6203d48bdb374c), {1, 0, {{"ring", 0, u16_at(0)}}},
                     TORMO_NODE(d0f0c884b30e7119), {0, 1, {{"filteredView", 0, ptr(0)}}},
                     Hint::pipelinable},
                    {2, "processPolicies", TORMO_NODE(a341d313c2c6ffb3), empty,
                     TORMO_NODE(9424ccda810f1867), {0, 1, {{"processPolicies", 0, ptr(0)}}},
                     Hint::no_pipelining},
                    {3, "ringPolicy", TORMO_NODE(b6d589e11c9e5755), empty,
                     TORMO_NODE(cfd3faa6753a53c3), {1, 0, {{"ringPolicy", 0, u16_at(0)}}},
                     Hint::no_pipelining},
                    {4, "query", TORMO_NODE(ec22ae18d50001f3), empty, TORMO_NODE(8612722bbb9b93b6),
                     {0, 1, {{"query", 0, ptr(0)}}}, Hint::pipelinable},
                }),
            interface(
                "filter.capnp:Query", TORMO_NODE(f1bd008a005aaa0b),
                {
                    {0, "processPolicies", TORMO_NODE(f51912b98319926f), empty,
                     TORMO_NODE(a7437bb6dab097c2), {0, 1, {{"processPolicies", 0, ptr(0)}}},
                     Hint::no_pipelining},
                    {1, "ringPolicy", TORMO_NODE(d5613d9bce14c7a3), empty,
                     TORMO_NODE(91cf3a8a1f15627b), {1, 0, {{"ringPolicy", 0, u16_at(0)}}},
                     Hint::no_pipelining},
                    {2, "range", TORMO_NODE(d5e6bfc4130f9b95), by_context,
                     TORMO_NODE(98ec20facc3881df), range, Hint::no_pipelining},
                    {3, "nextRange", TORMO_NODE(9992cc13b19aa88c), by_context,
                     TORMO_NODE(facea8e20e3ab7f9), range, Hint::no_pipelining},
                    {4, "previousRange", TORMO_NODE(e6fc02238aa18663), by_context,
                     TORMO_NODE(d85b438d5c943c51), range, Hint::no_pipelining},
                    {5, "view", TORMO_NODE(f69a083d444db980), empty, TORMO_NODE(f5980716775708e5),
                     {0, 1, {{"view", 0, ptr(0)}}}, Hint::pipelinable},
                }),
        }};
    return file;
}
// clang-format on

}  // namespace tormo::schema_test
