/*
 * Writes down the nodes expected of bookmark.capnp: one interface, the structs and interfaces
 * nested in it, and the parameter and result structs inside their methods' rows. Each row ties a
 * name to an id and to the compiled record of that id; the conformance test derives the id again
 * and compares the contents. The brace lists follow the member order of Node, Layout, Field and
 * Method, so reordering those members changes what the rows mean.
 */
#include "bookmark.capnp.h"
#include "tests/cpp/schema/expected_schema.h"

#include <type_traits>

namespace tormo::schema_test {

// clang-format off: each node, method and field keeps its hand-laid row.
static_assert(std::is_class_v<network::gen::Bookmarks>);

// Members of a union can share a slot: EditResult keeps ok and err both in pointer 0, and the tag
// at bit 0 tells them apart, which is why it has a data word but no data field. EditLockError and
// EditingResult use their single data word for the tag alone.
const SchemaFile& bookmark_schema() {
    const Layout empty{0, 0, {}};
    // Both methods of Edit have results of this shape, yet each result struct is a node with its
    // own id, because the id derives from the interface and the method's ordinal.
    const Layout editing_result{0, 1, {{"result", 0, ptr(0)}}};
    // Built once, on the first call, and kept until the program ends, so flattened entries may
    // point into it. The two layouts above are copied in and can be locals. The node count is the
    // 8 rows below plus two structs for each of the 6 + 2 + 0 + 4 = 12 methods: 8 + 2 * 12 = 32.
    static const SchemaFile file{
        "bookmark.capnp", 0xba0169509437069f, 32,
        {
            interface(
                "bookmark.capnp:Bookmarks", TORMO_NODE(9a78088c822007db),
                {
                    {0, "add", TORMO_NODE(e7b9cd8c2f211428),
                     {1, 1, {{"trId", 0, word(0)}, {"description", 1, ptr(0)}}},
                     TORMO_NODE(a0ca51b79ea761fb), {0, 1, {{"bookmark", 0, ptr(0)}}},
                     Hint::no_pipelining},
                    {1, "bookmark", TORMO_NODE(b274bcdd629df959), {1, 0, {{"id", 0, word(0)}}},
                     TORMO_NODE(c159b1542fad511b), {0, 1, {{"bookmark", 0, ptr(0)}}},
                     Hint::no_pipelining},
                    {2, "bookmarks", TORMO_NODE(fd6b23de5d5ca521), empty,
                     TORMO_NODE(f4d89cc83e89f59c), {0, 1, {{"bookmarks", 0, ptr(0)}}},
                     Hint::no_pipelining},
                    {3, "count", TORMO_NODE(b50fcf9e673e390d), empty, TORMO_NODE(8bc0b62fb8901872),
                     {1, 0, {{"count", 0, word(0)}}}, Hint::no_pipelining},
                    {4, "edit", TORMO_NODE(f70a0238e9af3bf6), {1, 0, {{"id", 0, word(0)}}},
                     TORMO_NODE(c9b01e5de5dde753), {0, 1, {{"editResult", 0, ptr(0)}}},
                     Hint::pipelinable},
                    {5, "subscribe", TORMO_NODE(85e1e64f7d608ab0),
                     {0, 1, {{"subscriber", 0, ptr(0)}}}, TORMO_NODE(fdcd420ccacb9db4),
                     {0, 1, {{"subscription", 0, ptr(0)}}}, Hint::pipelinable},
                }),
            structure("bookmark.capnp:Bookmarks.Bookmark", TORMO_NODE(a8060d189c69bfe2),
                      {2, 1, {{"id", 0, word(0)}, {"trId", 1, word(1)}, {"description", 2, ptr(0)}}}),
            structure("bookmark.capnp:Bookmarks.EditLockError", TORMO_NODE(830055ef3dc5853b),
                      {1, 0,
                       {{"alreadyLocked", 0, no_data(), 0}, {"doesNotExist", 1, no_data(), 1}},
                       {2, 0}}),
            structure("bookmark.capnp:Bookmarks.EditingResult", TORMO_NODE(d8dd4b681af4b1d2),
                      {1, 0, {{"ok", 0, no_data(), 0}, {"alreadyDeleted", 1, no_data(), 1}}, {2, 0}}),
            interface("bookmark.capnp:Bookmarks.Edit", TORMO_NODE(c62e180c026ae4f8),
                      {
                            {0, "editDescription", TORMO_NODE(dfa07897d59da8db),
                             {0, 1, {{"description", 0, ptr(0)}}}, TORMO_NODE(a7df4ab414f820a2),
                             editing_result, Hint::no_pipelining},
                            {1, "deleteBookmark", TORMO_NODE(d77454df14af1b8c), empty,
                             TORMO_NODE(87682b4bf43be1b1), editing_result, Hint::no_pipelining},
                      }),
            structure("bookmark.capnp:Bookmarks.EditResult", TORMO_NODE(b7c5878fc7a41ce5),
                      {1, 1, {{"ok", 0, ptr(0), 0}, {"err", 1, ptr(0), 1}}, {2, 0}}),
            interface("bookmark.capnp:Bookmarks.Subscription", TORMO_NODE(80b6de796cbd10a9), {}),
            interface("bookmark.capnp:Bookmarks.Subscriber", TORMO_NODE(a692e1015f5a6fc5),
                      {
                            {0, "bookmarkAdded", TORMO_NODE(ace9a32ed95a96f5),
                             {0, 1, {{"bookmark", 0, ptr(0)}}}, TORMO_NODE(c90980961050076a), empty,
                             Hint::no_pipelining},
                            {1, "descriptionEdited", TORMO_NODE(ae7ddd9b28ab705a),
                             {1, 1, {{"id", 0, word(0)}, {"newDescription", 1, ptr(0)}}},
                             TORMO_NODE(de57ece1d8996ef6), empty, Hint::no_pipelining},
                            {2, "bookmarkDeleted", TORMO_NODE(a7634b847d5b6985),
                             {1, 0, {{"id", 0, word(0)}}}, TORMO_NODE(d670a2ea7d1c7678), empty,
                             Hint::no_pipelining},
                            {3, "bookmarkLockReleased", TORMO_NODE(b4ff523488e631a6),
                             {1, 0, {{"id", 0, word(0)}}}, TORMO_NODE(ef7bd27c7f6d1ba0), empty,
                             Hint::no_pipelining},
                      }),
        }};
    return file;
}
// clang-format on

}  // namespace tormo::schema_test
