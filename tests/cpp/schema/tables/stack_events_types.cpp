/*
 * Describes the expected layout of the plain data types for stack events: enums, structs and
 * tagged unions, without any interface. With no methods there are no parameter or result structs
 * to count, so the node total equals the number of entries. The table is static and is filled
 * once, on the first call.
 */
#include "stack_events/types.capnp.h"
#include "tests/cpp/schema/expected_schema.h"

#include <type_traits>

namespace tormo::schema_test {

// clang-format off: each node, method and field keeps its hand-laid row.
static_assert(std::is_class_v<network::gen::stack_events::Frame>);

const SchemaFile& stack_events_types_schema() {
    // Shared by StackEnter and StackLeave, which differ only in name and id. Here transition is a
    // 64-bit value in word 2, whereas FrameStart and FrameEnd keep a field of the same name in a
    // pointer slot.
    const Layout stack_change{3, 0, {{"id", 0, word(0)}, {"stack", 1, word(1)}, {"transition", 2, word(2)}}};
    // In FrameStart and FrameEnd, type is at byte 16, right after two 64-bit words, and so brings
    // the data section to three words. MaybeFrameStartId puts its tag at bit 64 behind the value;
    // none stores nothing, so only the tag sets it apart from some with value 0. Event overlays
    // four alternatives on one pointer slot, and its single data word exists for the tag.
    static const SchemaFile file{
        "stack_events/types.capnp", 0xc24c3862b6cda870, 9,
        {
            enumeration("stack_events/types.capnp:FrameStartType", TORMO_NODE(f0c4219d563700d6),
                        {"call", "interrupt", "manual", "damaged", "unknown"}),
            structure("stack_events/types.capnp:MaybeFrameStartId", TORMO_NODE(d72d3db9957ab433),
                      {2, 0, {{"some", 0, word(0), 0}, {"none", 1, no_data(), 1}}, {2, 64}}),
            structure("stack_events/types.capnp:FrameStart", TORMO_NODE(c894f6cc7f3e8320),
                      {3, 2,
                       {{"id", 0, word(0)},
                        {"stack", 1, word(1)},
                        {"type", 2, u16_at(16)},
                        {"transition", 3, ptr(0)},
                        {"trampoline", 4, ptr(1)}}}),
            enumeration("stack_events/types.capnp:FrameEndType", TORMO_NODE(da83723e5df8034f),
                        {"explicit", "manual", "afterTrace"}),
            structure("stack_events/types.capnp:FrameEnd", TORMO_NODE(f09a4d8e3a09b83e),
                      {3, 1,
                       {{"frameStartId", 0, word(0)},
                        {"stack", 1, word(1)},
                        {"type", 2, u16_at(16)},
                        {"transition", 3, ptr(0)}}}),
            structure("stack_events/types.capnp:Frame", TORMO_NODE(fb72c577cb2797b6),
                      {3, 3,
                       {{"firstContext", 0, word(0)},
                        {"lastContext", 1, word(1)},
                        {"firstExecutedContext", 2, word(2)},
                        {"start", 3, ptr(0)},
                        {"end", 4, ptr(1)},
                        {"parent", 5, ptr(2)}}}),
            structure("stack_events/types.capnp:StackEnter", TORMO_NODE(ee945c53b8db2b4f),
                      stack_change),
            structure("stack_events/types.capnp:StackLeave", TORMO_NODE(8a72cd19412a75fc),
                      stack_change),
            structure("stack_events/types.capnp:Event", TORMO_NODE(c564499493e2c87b),
                      {1, 1,
                       {{"frameStart", 0, ptr(0), 0},
                        {"frameEnd", 1, ptr(0), 1},
                        {"stackEnter", 2, ptr(0), 2},
                        {"stackLeave", 3, ptr(0), 3}},
                       {4, 0}}),
        }};
    return file;
}
// clang-format on

}  // namespace tormo::schema_test
