/*
 * Lists the expected layout of the StackEvents interface and of the cursor union nested in it.
 * Methods that answer only a list of frames share one layout, and the rest spell theirs out in
 * place. The finished table is static, so each call returns the same object.
 */
#include "stack_events.capnp.h"
#include "tests/cpp/schema/expected_schema.h"

#include <type_traits>

namespace tormo::schema_test {

// clang-format off: each node, method and field keeps its hand-laid row.
static_assert(std::is_class_v<network::gen::StackEvents>);

const SchemaFile& stack_events_schema() {
    // Result of framesAtCtx and frameAncestors; childrenFrames has its own layout because it adds
    // nextCursor in a second pointer slot.
    const Layout frames{0, 1, {{"frames", 0, ptr(0)}}};
    // Two nodes and five methods make 2 + 2 * 5 = 12. In childrenFrames, bit 128 is the first bit
    // after words 0 and 1 (2 * 64), so reversed forces a third data word. The cursor union ends
    // with {2, 64}: two alternatives, with the tag at bit 64, just behind the 64-bit value of
    // some.
    static const SchemaFile file{
        "stack_events.capnp", 0x9f8f61abcceeae5e, 12,
        {
            interface(
                "stack_events.capnp:StackEvents", TORMO_NODE(fc0b3f138db73308),
                {
                    {0, "calltree", TORMO_NODE(9894bdce416cd97d), {0, 0, {}},
                     TORMO_NODE(b3d5c9546444fd34), {0, 1, {{"calltree", 0, ptr(0)}}},
                     Hint::pipelinable},
                    {1, "framesAtCtx", TORMO_NODE(e35c0e60898dfe42),
                     {2, 0, {{"context", 0, word(0)}, {"limit", 1, word(1)}}},
                     TORMO_NODE(9323a73752220e7b), frames, Hint::no_pipelining},
                    {2, "frameAncestors", TORMO_NODE(9dd33532fb2c2354),
                     {2, 0, {{"event", 0, word(0)}, {"limit", 1, word(1)}}},
                     TORMO_NODE(e29f1eb105404678), frames, Hint::no_pipelining},
                    {3, "childrenFrames", TORMO_NODE(9ad1209126f7fbae),
                     {3, 1,
                      {{"parent", 0, word(0)},
                       {"cursor", 1, ptr(0)},
                       {"limit", 2, word(1)},
                       {"reversed", 3, bit(128)}}},
                     TORMO_NODE(8b41147a0ed81563),
                     {0, 2, {{"frames", 0, ptr(0)}, {"nextCursor", 1, ptr(1)}}},
                     Hint::no_pipelining},
                    {4, "descendantEventsIterator", TORMO_NODE(9b0d5884e7667acb),
                     {1, 0, {{"parent", 0, word(0)}}}, TORMO_NODE(ef0e2d4cb51f0a78),
                     {0, 1, {{"iterator", 0, ptr(0)}}}, Hint::pipelinable},
                }),
            structure("stack_events.capnp:StackEvents.MaybeChildrenCursor",
                      TORMO_NODE(ff08bbf6bf5d5a3b),
                      {2, 0, {{"some", 0, word(0), 0}, {"none", 1, no_data(), 1}}, {2, 64}}),
        }};
    return file;
}
// clang-format on

}  // namespace tormo::schema_test
