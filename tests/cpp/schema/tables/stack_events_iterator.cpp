/*
 * Records the expected layout of the EventsIterator interface, whose two methods have their
 * parameter and result layouts written inline.
 */
#include "stack_events/events_iterator.capnp.h"
#include "tests/cpp/schema/expected_schema.h"

#include <type_traits>

namespace tormo::schema_test {

// clang-format off: each node, method and field keeps its hand-laid row.
static_assert(std::is_class_v<network::gen::stack_events::EventsIterator>);

const SchemaFile& stack_events_iterator_schema() {
    // One node and two methods give 1 + 2 * 2 = 5. The limit of events is a plain data word, while
    // the parent of seekToEndOfFrame is a pointer, so the two parameter structs have mirrored
    // sizes, {1, 0} and {0, 1}.
    static const SchemaFile file{
        "stack_events/events_iterator.capnp", 0xd82a3b9555e58542, 5,
        {
            interface("stack_events/events_iterator.capnp:EventsIterator",
                      TORMO_NODE(c15f6249cc37d05d),
                      {
                            {0, "events", TORMO_NODE(e7de49860078e694),
                             {1, 0, {{"limit", 0, word(0)}}}, TORMO_NODE(8a0a5f83434506f2),
                             {0, 1, {{"events", 0, ptr(0)}}}, Hint::no_pipelining},
                            {1, "seekToEndOfFrame", TORMO_NODE(e2b883ed99bfb1cd),
                             {0, 1, {{"parent", 0, ptr(0)}}}, TORMO_NODE(93bfce4754ab2734),
                             {0, 0, {}}, Hint::no_pipelining},
                      }),
        }};
    return file;
}
// clang-format on

}  // namespace tormo::schema_test
