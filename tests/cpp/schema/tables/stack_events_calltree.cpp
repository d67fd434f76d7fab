/*
 * Holds the expected layout of the CallTree interface, its node structs and its direction enum in
 * one static table. Positions use several units side by side: whole 64-bit words, single bits and,
 * for 16-bit values, bytes. They all count from the start of the same data section, so a moved
 * field has to be checked against its neighbours in the other units.
 */
#include "stack_events/calltree.capnp.h"
#include "tests/cpp/schema/expected_schema.h"

#include <type_traits>

namespace tormo::schema_test {

// clang-format off: each node, method and field keeps its hand-laid row.
static_assert(std::is_class_v<network::gen::stack_events::CallTree>);

const SchemaFile& stack_events_calltree_schema() {
    // Six nodes and five methods give 6 + 2 * 5 = 16. In childrenBetween, direction sits at byte
    // 32, the start of the fifth word, right after the four 64-bit values. FrameStartNode packs
    // three small fields into word 3: hasTrampoline at bit 192, inBacktrace at bit 193, and type
    // at byte 26, which is bit 208. That is why inBacktrace, the last ordinal, adds no word.
    // HoleNode needs its fifth word only for the flag at bit 256 (4 * 64).
    static const SchemaFile file{
        "stack_events/calltree.capnp", 0xf8cb83fc3ee423a1, 16,
        {
            interface(
                "stack_events/calltree.capnp:CallTree", TORMO_NODE(b6ed99908f68b6d7),
                {
                    {0, "tree", TORMO_NODE(8ce54d55e1810789),
                     {4, 0,
                      {{"context", 0, word(0)},
                       {"maxSiblings", 1, word(1)},
                       {"maxAncestorsLevels", 2, word(2)},
                       {"maxAncestorsSiblings", 3, word(3)}}},
                     TORMO_NODE(d382433b2029e88f), {0, 1, {{"tree", 0, ptr(0)}}},
                     Hint::no_pipelining},
                    {1, "allChildrenBetween", TORMO_NODE(96ad39045b557a95),
                     {3, 0, {{"parent", 0, word(0)}, {"from", 1, word(1)}, {"to", 2, word(2)}}},
                     TORMO_NODE(924f86f2c5b50e4c), {0, 1, {{"children", 0, ptr(0)}}},
                     Hint::no_pipelining},
                    {2, "childrenBetween", TORMO_NODE(c4560b5eb9f60d40),
                     {5, 0,
                      {{"parent", 0, word(0)},
                       {"from", 1, word(1)},
                       {"to", 2, word(2)},
                       {"maxChildren", 3, word(3)},
                       {"direction", 4, u16_at(32)}}},
                     TORMO_NODE(815aa4aef6ebfd0f), {0, 1, {{"children", 0, ptr(0)}}},
                     Hint::no_pipelining},
                    {3, "children", TORMO_NODE(a32d9c30efd59bc1),
                     {2, 0, {{"parent", 0, word(0)}, {"maxChildren", 1, word(1)}}},
                     TORMO_NODE(fb1258b2b06fb62b), {0, 1, {{"children", 0, ptr(0)}}},
                     Hint::no_pipelining},
                    {4, "ancestors", TORMO_NODE(b68772da50f643f8),
                     {3, 0,
                      {{"id", 0, word(0)}, {"maxLevels", 1, word(1)}, {"maxSiblings", 2, word(2)}}},
                     TORMO_NODE(c7fc4c04b84b5e9c), {0, 1, {{"ancestors", 0, ptr(0)}}},
                     Hint::no_pipelining},
                }),
            structure("stack_events/calltree.capnp:CallTree.FrameStartNode",
                      TORMO_NODE(bce1e7eeb3e128e5),
                      {5, 0,
                       {{"id", 0, word(0)},
                        {"parent", 1, word(1)},
                        {"context", 2, word(2)},
                        {"hasTrampoline", 3, bit(192)},
                        {"trampolineContext", 4, word(4)},
                        {"type", 5, u16_at(26)},
                        {"inBacktrace", 6, bit(193)}}}),
            structure("stack_events/calltree.capnp:CallTree.HoleNode", TORMO_NODE(da2cbf6424b0931b),
                      {5, 0,
                       {{"from", 0, word(0)},
                        {"to", 1, word(1)},
                        {"parent", 2, word(2)},
                        {"count", 3, word(3)},
                        {"more", 4, bit(256)}}}),
            structure("stack_events/calltree.capnp:CallTree.Node", TORMO_NODE(e53501c0f35a88c5),
                      {1, 1, {{"frameStart", 0, ptr(0), 0}, {"hole", 1, ptr(0), 1}}, {2, 0}}),
            structure("stack_events/calltree.capnp:CallTree.Tree", TORMO_NODE(bb37b45adcd83f28),
                      {1, 1, {{"nodes", 0, ptr(0)}, {"stackId", 1, word(0)}}}),
            enumeration("stack_events/calltree.capnp:CallTree.Direction",
                        TORMO_NODE(cc9efd2e0072c756), {"forward", "backward"}),
        }};
    // Both alternatives of CallTree.Node use pointer slot 0, so the tag at bit 0 alone tells which
    // is set; it is the reason that struct has a data word. Enum names are listed in numeric
    // order, forward being 0 and backward 1, so reordering them changes their meaning.
    return file;
}
// clang-format on

}  // namespace tormo::schema_test
