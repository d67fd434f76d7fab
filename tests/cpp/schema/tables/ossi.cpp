/*
 * Sets down the expected `ossi.capnp` schema as one constant table: the interfaces that list
 * binaries, symbols, threads and processes, and the structs and enums that describe them and the
 * operating system. Two helper functions give the parameter layouts of the paged symbol queries,
 * and `ossi_schema()` makes the other shared layouts as locals. The static table draws on both
 * during the first call and is returned unchanged afterwards. An edit to a shared layout or helper
 * changes the rows of several methods at once.
 */
#include "ossi.capnp.h"
#include "tests/cpp/schema/expected_schema.h"

#include <type_traits>

namespace tormo::schema_test {

// clang-format off: each node, method and field keeps its hand-laid row.
static_assert(std::is_class_v<network::gen::Ossi>);

namespace {

// Default of `fetchCount`, the largest 64-bit value, and what a reader gets when the field was
// left unset. It has to equal the default in the schema, since sender and receiver both XOR with
// it.
constexpr std::uint64_t every_symbol = 0xffffffffffffffff;

// The symbol queries are paged; their defaults travel (a field travels XOR its default).
Layout filtered_symbols() {
    // `caseSensitive` takes bit 0 of word 0, and a 64-bit field has to start on a word, so
    // `resumeIndex` goes to word 1 and `fetchCount` to word 2: three data words. `not_in_union`
    // fills the place before the default and cannot be left out when a default follows. An unset
    // `fetchCount` travels as 0, and a count of 10 travels as 0xfffffffffffffff5.
    return {3, 1,
            {{"hint", 0, ptr(0)},
             {"caseSensitive", 1, bit(0)},
             {"resumeIndex", 2, word(1), not_in_union, 0},
             {"fetchCount", 3, word(2), not_in_union, every_symbol}}};
}
// Parameters of `allFunctionSymbols` and `allDataSymbols`, which page like the filtered queries
// but take no `hint` or `caseSensitive`.
Layout all_symbols() {
    // With no flag in front, the two numbers move up to words 0 and 1, so ordinals, slots and size
    // differ from the filtered form while the defaults stay the same.
    return {2, 0,
            {{"resumeIndex", 0, word(0), not_in_union, 0},
             {"fetchCount", 1, word(1), not_in_union, every_symbol}}};
}

}  // namespace

// The unions here list `some` first, so the tag comes after its data: at bit 16 behind the 16-bit
// enum in `MaybeVersion`, at bit 64 behind the number in `MaybeUInt64`, and at bit 0 where `some`
// is a pointer and takes no data. `MaybeVersion` therefore fits in one data word and `MaybeUInt64`
// needs two.
const SchemaFile& ossi_schema() {
    const Layout empty{0, 0, {}};
    // Parameters of `executedBinaries` and, in another interface, of `mappedBinaries`.
    const Layout hint{0, 1, {{"hint", 0, ptr(0)}}};
    // Function and data symbol queries, filtered or not, answer with this same layout.
    const Layout symbols{0, 1, {{"symbols", 0, ptr(0)}}};
    const Layout executed_binaries{0, 1, {{"executedBinaries", 0, ptr(0)}}};
    // Used by two nodes, `Ossi.Process` and the top-level `Process`, which have separate ids but
    // equal fields; if one changes, they can no longer share it. `name` is a pointer, so `pid`
    // starts at word 0 although its ordinal is 1.
    const Layout process{3, 1,
                         {{"name", 0, ptr(0)},
                          {"pid", 1, word(0)},
                          {"ppid", 2, word(1)},
                          {"asid", 3, word(2)}}};
    // The 44 is 18 listed nodes plus two structs for each of 13 methods, 18 + 26. In `Ossi.OS`,
    // `family` takes bytes 0 and 1 and `archi` bytes 2 and 3, so one data word holds both.
    static const SchemaFile file{
        "ossi.capnp", 0x89cd858f48197c2f, 44,
        {
            interface("ossi.capnp:Ossi", TORMO_NODE(8fc08d2c705e2a53),
                      {
                            {0, "executedBinaries", TORMO_NODE(ee16f5f87b3d30fe), hint,
                             TORMO_NODE(fd40d7147acdc334), executed_binaries, Hint::no_pipelining},
                            {1, "allExecutedBinaries", TORMO_NODE(f0b014b3d268ab00), empty,
                             TORMO_NODE(a4e0108269de7566), executed_binaries, Hint::no_pipelining},
                            {2, "binary", TORMO_NODE(b72a702501cafd4c), {0, 1, {{"path", 0, ptr(0)}}},
                             TORMO_NODE(f5f4dce730a33601), {0, 1, {{"binary", 0, ptr(0)}}},
                             Hint::pipelinable},
                            {3, "os", TORMO_NODE(94cc59b9ab3c25c5), empty,
                             TORMO_NODE(e8ba63ddcbd8bf31), {0, 1, {{"os", 0, ptr(0)}}},
                             Hint::no_pipelining},
                      }),
            structure("ossi.capnp:Ossi.OS", TORMO_NODE(c9a9bcbf85a19cd1),
                      {1, 2,
                       {{"family", 0, u16_at(0)},
                        {"archi", 1, u16_at(2)},
                        {"version", 2, ptr(0)},
                        {"kernelVersion", 3, ptr(1)}}}),
            enumeration("ossi.capnp:Ossi.OS.Family", TORMO_NODE(f18fad97c9e27f19),
                        {"windows", "linux", "android"}),
            enumeration("ossi.capnp:Ossi.OS.Archi", TORMO_NODE(a6d89dc51711945f),
                        {"x64", "x86", "aarch64"}),
            enumeration("ossi.capnp:Ossi.OS.Version", TORMO_NODE(f4631817117d393c),
                        {"windows7", "windows8", "windows81", "windows10", "windows11"}),
            structure("ossi.capnp:Ossi.OS.MaybeVersion", TORMO_NODE(e2b56dc3167ec147),
                      {1, 0, {{"some", 0, u16_at(0), 0}, {"none", 1, no_data(), 1}}, {2, 16}}),
            structure("ossi.capnp:Ossi.OS.MaybeUInt64", TORMO_NODE(c768a33596375cf7),
                      {2, 0, {{"some", 0, word(0), 0}, {"none", 1, no_data(), 1}}, {2, 64}}),
            structure("ossi.capnp:Ossi.OS.KernelVersion", TORMO_NODE(eaae972b3a77be4f),
                      {2, 2,
                       {{"major", 0, word(0)},
                        {"minor", 1, word(1)},
                        {"patch", 2, ptr(0)},
                        {"versionString", 3, ptr(1)}}}),
            structure("ossi.capnp:Ossi.OS.MaybeKernelVersion", TORMO_NODE(9125761c5b2f0e11),
                      {1, 1, {{"some", 0, ptr(0), 0}, {"none", 1, no_data(), 1}}, {2, 0}}),
            structure("ossi.capnp:Ossi.MaybeOS", TORMO_NODE(864e9b41d2c1678a),
                      {1, 1, {{"some", 0, ptr(0), 0}, {"none", 1, no_data(), 1}}, {2, 0}}),
            structure("ossi.capnp:Ossi.Process", TORMO_NODE(a01b0b7c8a8c8297), process),
            structure("ossi.capnp:Ossi.FunctionSymbol", TORMO_NODE(85a4010073042623),
                      {1, 3,
                       {{"sourceName", 0, ptr(0)},
                        {"rva", 1, word(0)},
                        {"name", 2, ptr(1)},
                        {"prototype", 3, ptr(2)}}}),
            structure("ossi.capnp:Ossi.DataSymbol", TORMO_NODE(a1d9cb0c2a2309fb),
                      {1, 2, {{"sourceName", 0, ptr(0)}, {"rva", 1, word(0)}, {"name", 2, ptr(1)}}}),
            interface("ossi.capnp:Ossi.Binary", TORMO_NODE(e06afe7e055d07b4),
                      {
                            {0, "path", TORMO_NODE(c96936c6db2a2ee3), empty,
                             TORMO_NODE(c00ab6b2fd7ad22d), {0, 1, {{"path", 0, ptr(0)}}},
                             Hint::no_pipelining},
                            {1, "functionSymbols", TORMO_NODE(cd77d03e1f978d94), filtered_symbols(),
                             TORMO_NODE(b1af2b8e71a06188), symbols, Hint::no_pipelining},
                            {2, "allFunctionSymbols", TORMO_NODE(d023a1cafe3fccb2), all_symbols(),
                             TORMO_NODE(9b2a876ffe70f7c2), symbols, Hint::no_pipelining},
                            {3, "dataSymbols", TORMO_NODE(ca0bd9a6c60db641), filtered_symbols(),
                             TORMO_NODE(96c636e95f0bd4e0), symbols, Hint::no_pipelining},
                            {4, "allDataSymbols", TORMO_NODE(db792a5646a5f20a), all_symbols(),
                             TORMO_NODE(f5ad3f5a0a77349f), symbols, Hint::no_pipelining},
                            {5, "typeRegistry", TORMO_NODE(98aafafa3b89f277), empty,
                             TORMO_NODE(d73fc7d2206ba7e2), {0, 1, {{"result", 0, ptr(0)}}},
                             Hint::pipelinable},
                      }),
            structure("ossi.capnp:Thread", TORMO_NODE(e8796304441309c8),
                      {2, 0, {{"tid", 0, word(0)}, {"pid", 1, word(1)}}}),
            structure("ossi.capnp:Process", TORMO_NODE(ecb27ade170bfc32), process),
            interface("ossi.capnp:OssiContext", TORMO_NODE(89b07f409f7d45ae),
                      {
                            {0, "mappedBinaries", TORMO_NODE(e5bcded95a6c9545), hint,
                             TORMO_NODE(f7795be06dce7156), {0, 1, {{"binaries", 0, ptr(0)}}},
                             Hint::pipelinable},
                            {1, "currentThread", TORMO_NODE(b53d784971d21ecb), empty,
                             TORMO_NODE(d2871770876c1596), {0, 1, {{"thread", 0, ptr(0)}}},
                             Hint::no_pipelining},
                            {2, "ownerProcessOfCurrentThread", TORMO_NODE(f51c50666c006c4e), empty,
                             TORMO_NODE(fcc90f7ad9edbea2), {0, 1, {{"process", 0, ptr(0)}}},
                             Hint::no_pipelining},
                      }),
            structure("ossi.capnp:OssiContext.MappedBinary", TORMO_NODE(efa75f95ad7c94d8),
                      {1, 1, {{"binary", 0, ptr(0)}, {"baseAddress", 1, word(0)}}}),
        }};
    return file;
}
// clang-format on

}  // namespace tormo::schema_test
