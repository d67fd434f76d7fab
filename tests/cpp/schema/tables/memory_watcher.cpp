/*
 * Describes the expected `memory_watcher.capnp` schema as one constant table, covering the calls
 * that add, look up and edit watchers and the callbacks that tell a subscriber about changes.
 * Shapes shared by several methods are made first, one of them by a lambda that takes the field
 * name that varies; the static table then pairs them with node ids. `memory_watcher_schema()`
 * fills the table on its first call and returns the same object from then on. A layout gives data
 * words, pointers and fields in that order, and a closing pair if it holds a union.
 */
#include "memory_watcher.capnp.h"
#include "tests/cpp/schema/expected_schema.h"

#include <type_traits>

namespace tormo::schema_test {

// clang-format off: each node, method and field keeps its hand-laid row.
static_assert(std::is_class_v<network::gen::watcher::MemoryWatchers>);

// Union members can share room because one is set at a time. The four members of `Type` sit in
// pointer 0 and are told apart by a tag from 0 to 3 at bit 0, which costs the one data word.
// `EditLockError` and `EditingResult` have members without data, so the tag is their whole
// content: one data word and no pointer.
const SchemaFile& memory_watcher_schema() {
    // Stands for the parameters of `watchers`, `count` and `deleteWatcher`, and for the results of
    // the `Subscriber` callbacks. To give one of them a field, replace the layout in its row; a
    // change here would reach the others too.
    const Layout empty{0, 0, {}};
    // Four methods name a watcher by id alone: `watcher`, `edit`, `watcherDeleted` and
    // `watcherLockReleased`. The 64-bit id fills the one data word.
    const Layout by_id{1, 0, {{"id", 0, word(0)}}};
    // Result of both `add` and `watcher`. The parameters of `watcherAdded` have the same shape but
    // are spelled out in that row, so a change here does not reach them.
    const Layout watcher{0, 1, {{"watcher", 0, ptr(0)}}};
    // The six `Edit` methods answer with this one pointer. `MemoryWatchers.edit` calls its field
    // `editResult` instead and so has a layout of its own, because field names are part of what
    // the table records.
    const Layout editing_result{0, 1, {{"result", 0, ptr(0)}}};
    // Builds the parameters of the five callbacks that report an edit, which differ just in the
    // name of the second field. The names passed in are string literals, so they last as long as
    // the program does.
    auto edited = [](const char* field) {
        // For example, `edited("newName")` puts `id` in data word 0 and `newName` in pointer 0.
        // The 1 after the name is the ordinal, not the slot: the second field still takes the
        // first pointer, since the first field is data.
        return Layout{1, 1, {{"id", 0, word(0)}, {field, 1, ptr(0)}}};
    };
    // The 57 is 17 listed nodes plus two structs for each of 20 methods, 17 + 40. `Subscription`
    // has no methods and so counts once. In `Type.Buffer`, `base` takes bits 0 to 15 and
    // `grouping` bits 16 to 31, so the two enums fit in one data word.
    static const SchemaFile file{
        "memory_watcher.capnp", 0xc4c5fe377180ece8, 57,
        {
            interface(
                "memory_watcher.capnp:MemoryWatchers", TORMO_NODE(9d113243c375fcfc),
                {
                    {0, "add", TORMO_NODE(f297070700401004), {0, 1, {{"data", 0, ptr(0)}}},
                     TORMO_NODE(ac6a3713862f332f), watcher, Hint::no_pipelining},
                    {1, "watcher", TORMO_NODE(93aececeb8160c88), by_id, TORMO_NODE(dc88559c27490574),
                     watcher, Hint::no_pipelining},
                    {2, "watchers", TORMO_NODE(d4a660f63abd2ff0), empty,
                     TORMO_NODE(c867ae1892fa9c13), {0, 1, {{"watchers", 0, ptr(0)}}},
                     Hint::no_pipelining},
                    {3, "count", TORMO_NODE(923a6123b697e1bd), empty, TORMO_NODE(b5ecc04cb972bfc0),
                     {1, 0, {{"count", 0, word(0)}}}, Hint::no_pipelining},
                    {4, "edit", TORMO_NODE(80ff21df89bc833f), by_id, TORMO_NODE(edc62fdb99b83c3a),
                     {0, 1, {{"editResult", 0, ptr(0)}}}, Hint::pipelinable},
                    {5, "subscribe", TORMO_NODE(df9ab18508c59b60),
                     {0, 1, {{"subscriber", 0, ptr(0)}}}, TORMO_NODE(909612bb5399305b),
                     {0, 1, {{"subscription", 0, ptr(0)}}}, Hint::pipelinable},
                }),
            structure("memory_watcher.capnp:MemoryWatchers.Type", TORMO_NODE(d647ff9f8617351d),
                      {1, 1,
                       {{"int", 0, ptr(0), 0},
                        {"uint", 1, ptr(0), 1},
                        {"buffer", 2, ptr(0), 2},
                        {"string", 3, ptr(0), 3}},
                       {4, 0}}),
            enumeration("memory_watcher.capnp:MemoryWatchers.Type.Grouping",
                        TORMO_NODE(fdd0ba272e82474c), {"byte", "word", "dword", "qword"}),
            enumeration("memory_watcher.capnp:MemoryWatchers.Type.Base",
                        TORMO_NODE(d28094699387957f), {"bin", "oct", "dec", "hex"}),
            enumeration("memory_watcher.capnp:MemoryWatchers.Type.Encoding",
                        TORMO_NODE(9224bd52517b8b48), {"utf8", "utf16"}),
            structure("memory_watcher.capnp:MemoryWatchers.Type.Int", TORMO_NODE(edcb42ea283ed951),
                      {1, 0, {{"base", 0, bits(0, 16)}}}),
            structure("memory_watcher.capnp:MemoryWatchers.Type.UInt", TORMO_NODE(84eb6306cc516a34),
                      {1, 0, {{"base", 0, bits(0, 16)}}}),
            structure("memory_watcher.capnp:MemoryWatchers.Type.Buffer",
                      TORMO_NODE(e5aeeb9299cf390f),
                      {1, 0, {{"base", 0, bits(0, 16)}, {"grouping", 1, bits(16, 16)}}}),
            structure("memory_watcher.capnp:MemoryWatchers.Type.String",
                      TORMO_NODE(f886719ed64d6a4c), {1, 0, {{"encoding", 0, bits(0, 16)}}}),
            structure("memory_watcher.capnp:MemoryWatchers.MemoryWatcherData",
                      TORMO_NODE(b4371db7524ef462),
                      {0, 4,
                       {{"name", 0, ptr(0)},
                        {"description", 1, ptr(1)},
                        {"memoryRange", 2, ptr(2)},
                        {"type", 3, ptr(3)}}}),
            structure("memory_watcher.capnp:MemoryWatchers.MemoryWatcher",
                      TORMO_NODE(9da4c6bac2ad5618), {1, 1, {{"id", 0, word(0)}, {"data", 1, ptr(0)}}}),
            structure("memory_watcher.capnp:MemoryWatchers.EditLockError",
                      TORMO_NODE(d7b129e6a1fdddfa),
                      {1, 0,
                       {{"alreadyLocked", 0, no_data(), 0}, {"doesNotExist", 1, no_data(), 1}},
                       {2, 0}}),
            structure("memory_watcher.capnp:MemoryWatchers.EditingResult",
                      TORMO_NODE(ed4f2b8584be1152),
                      {1, 0, {{"ok", 0, no_data(), 0}, {"alreadyDeleted", 1, no_data(), 1}}, {2, 0}}),
            interface(
                "memory_watcher.capnp:MemoryWatchers.Edit", TORMO_NODE(922adbeba3b1a1f4),
                {
                    {0, "editName", TORMO_NODE(f80cd5fc2d188cdb), {0, 1, {{"name", 0, ptr(0)}}},
                     TORMO_NODE(8c5106f72e1e93b3), editing_result, Hint::no_pipelining},
                    {1, "editDescription", TORMO_NODE(bcc90cb045eb56b1),
                     {0, 1, {{"description", 0, ptr(0)}}}, TORMO_NODE(a7ed0a1221b4c684),
                     editing_result, Hint::no_pipelining},
                    {2, "editMemoryRange", TORMO_NODE(8c44910d9fd91a39),
                     {0, 1, {{"memoryRange", 0, ptr(0)}}}, TORMO_NODE(c8537402c98f9ca4),
                     editing_result, Hint::no_pipelining},
                    {3, "editType", TORMO_NODE(9fbb32049017f91d), {0, 1, {{"type", 0, ptr(0)}}},
                     TORMO_NODE(9255aad55ea78be4), editing_result, Hint::no_pipelining},
                    {4, "editAllData", TORMO_NODE(dde556dd544eda6e), {0, 1, {{"data", 0, ptr(0)}}},
                     TORMO_NODE(d56f7e20baf69168), editing_result, Hint::no_pipelining},
                    {5, "deleteWatcher", TORMO_NODE(cbd839fbef6866d8), empty,
                     TORMO_NODE(f3248725b2ec7927), editing_result, Hint::no_pipelining},
                }),
            structure("memory_watcher.capnp:MemoryWatchers.EditResult", TORMO_NODE(fb0cedb61797242e),
                      {1, 1, {{"ok", 0, ptr(0), 0}, {"err", 1, ptr(0), 1}}, {2, 0}}),
            interface("memory_watcher.capnp:MemoryWatchers.Subscription",
                      TORMO_NODE(c28bd8515d32d381), {}),
            interface(
                "memory_watcher.capnp:MemoryWatchers.Subscriber", TORMO_NODE(b35a41a9c33c6324),
                {
                    {0, "watcherAdded", TORMO_NODE(8b1b720c674d4b13),
                     {0, 1, {{"watcher", 0, ptr(0)}}}, TORMO_NODE(dcb3b346d4e6d57d), empty,
                     Hint::no_pipelining},
                    {1, "nameEdited", TORMO_NODE(f207579d3c05c4c2), edited("newName"),
                     TORMO_NODE(f72a3a51d3c5ba3f), empty, Hint::no_pipelining},
                    {2, "descriptionEdited", TORMO_NODE(f96b7cd568504101), edited("newDescription"),
                     TORMO_NODE(c703a5e498da8933), empty, Hint::no_pipelining},
                    {3, "memoryRangeEdited", TORMO_NODE(dac62afdc46ee430),
                     edited("newMemoryRange"), TORMO_NODE(f3592c8fa787f353), empty,
                     Hint::no_pipelining},
                    {4, "typeEdited", TORMO_NODE(f30202a0b01162f4), edited("newType"),
                     TORMO_NODE(9d02a8dfcbdffe11), empty, Hint::no_pipelining},
                    {5, "allDataEdited", TORMO_NODE(f554616375794c87), edited("newData"),
                     TORMO_NODE(a3f476511ec4ab74), empty, Hint::no_pipelining},
                    {6, "watcherDeleted", TORMO_NODE(aec6b6fb7a47b9dc), by_id,
                     TORMO_NODE(8b0e80037bf9d2f5), empty, Hint::no_pipelining},
                    {7, "watcherLockReleased", TORMO_NODE(e90e59569a98c489), by_id,
                     TORMO_NODE(9b8027c6b1c012c9), empty, Hint::no_pipelining},
                }),
        }};
    // Later calls build the local layouts again but skip the initializer of the table, so the
    // reference returned is to the object made by the first call.
    return file;
}
// clang-format on

}  // namespace tormo::schema_test
