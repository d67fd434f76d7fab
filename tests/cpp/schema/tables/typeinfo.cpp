/*
 * Gives the expected layout of one Cap'n Proto schema as plain data. A single function builds a
 * SchemaFile from nested rows: structs with their field positions, enumerations with their names
 * in order, and an interface whose methods carry their parameter and result structs inline.
 * Positions are written out by hand, so a schema change that moves a field has to be repeated in
 * its row. The static assertion ties the table to the generated header: without that class the
 * build stops.
 */
#include "typeinfo.capnp.h"
#include "tests/cpp/schema/expected_schema.h"

#include <type_traits>

namespace tormo::schema_test {

// clang-format off: each node, method and field keeps its hand-laid row.
static_assert(std::is_class_v<network::gen::typeinfo::BinaryTypeRegistry>);

// Builds the table on the first call and returns the same object on later ones, so callers may
// compare or keep its address.
const SchemaFile& typeinfo_schema() {
    // The pair before a struct's fields is its size in data words and pointers, and the positions
    // have to fit it. MaybeField has {3, 2}: offset fills word 0, the bitfield bytes 8 and 9 open
    // word 1, itemValue fills word 2, and type and name take pointers 0 and 1. Enumerants have no
    // number of their own, so inserting a name in the middle shifts those after it.
    static const SchemaFile file{
        "typeinfo.capnp", 0xa313edc150e35931, 12,
        {
            structure("typeinfo.capnp:MaybeField", TORMO_NODE(99e98068adb766dc),
                      {3, 2,
                       {{"type", 0, ptr(0)},
                        {"name", 1, ptr(1)},
                        {"offset", 2, word(0)},
                        {"bitfieldPosition", 3, u8_at(8)},
                        {"bitfieldLength", 4, u8_at(9)},
                        {"itemValue", 5, word(2)}}}),
            enumeration("typeinfo.capnp:TypeDescriptionKind", TORMO_NODE(cbe01bd0850eedc2),
                        {"noneKind",
                         "errorKind",
                         "voidKind",
                         "u8Kind",
                         "u16Kind",
                         "u32Kind",
                         "u64Kind",
                         "u128Kind",
                         "i8Kind",
                         "i16Kind",
                         "i32Kind",
                         "i64Kind",
                         "i128Kind",
                         "f16Kind",
                         "f32Kind",
                         "f48Kind",
                         "f64Kind",
                         "f80Kind",
                         "f128Kind",
                         "boolKind",
                         "classKind",
                         "structKind",
                         "interfaceKind",
                         "enumKind",
                         "unionKind",
                         "pointerKind",
                         "arrayKind",
                         "classDeclarationKind",
                         "structDeclarationKind",
                         "interfaceDeclarationKind",
                         "unionDeclarationKind",
                         "enumDeclarationKind"}),
            structure("typeinfo.capnp:MaybeTypeDescription", TORMO_NODE(fe8326b87b67b9bd),
                      {2, 4,
                       {{"typeKind", 0, u16_at(0)},
                        {"size", 1, word(1)},
                        {"name", 2, ptr(0)},
                        {"mangledName", 3, ptr(1)},
                        {"fields", 4, ptr(2)},
                        {"errorMsg", 5, ptr(3)}}}),
            enumeration("typeinfo.capnp:OpenTypeResultKind", TORMO_NODE(e066375c66aaeaf6),
                        {"ok", "couldNotOpenFile", "couldNotParseFile", "timeout"}),
            structure("typeinfo.capnp:OpenTypeResult", TORMO_NODE(f68c885e7058db92),
                      {1, 1, {{"kind", 0, u16_at(0)}, {"errorMsg", 1, ptr(0)}}}),
            interface("typeinfo.capnp:BinaryTypeRegistry", TORMO_NODE(a83071dde05590d4),
                      {
                            {0, "parseTypes", TORMO_NODE(ce175d088e3f5dc7),
                             {1, 0, {{"timeout", 0, word(0)}}}, TORMO_NODE(a420fb01dfe94176),
                             {0, 1, {{"result", 0, ptr(0)}}}, Hint::no_pipelining},
                            {1, "findNamed", TORMO_NODE(fb6fe2c5bfceec3b),
                             {0, 1, {{"name", 0, ptr(0)}}}, TORMO_NODE(ee2486b786980fdc),
                             {0, 1, {{"results", 0, ptr(0)}}}, Hint::no_pipelining},
                            {2, "resolve", TORMO_NODE(83151c14f9a4ede0),
                             {0, 1, {{"name", 0, ptr(0)}}}, TORMO_NODE(db4ce46acef43dd4),
                             {0, 1, {{"result", 0, ptr(0)}}}, Hint::no_pipelining},
                      }),
        }};
    // The reference stays valid after the return because the object is static.
    return file;
}
// clang-format on

}  // namespace tormo::schema_test
