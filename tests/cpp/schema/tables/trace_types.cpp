/*
 * Describes the expected layout of the types for contexts and transitions: addresses, ranges,
 * optional values, the two interfaces and their data structs. Fields here are mostly placed by bit
 * offset and width, so bits(64, 64) is the second data word. Eight shared layouts keep methods of
 * the same shape identical, and the static table reads them when it is first built. Editing one of
 * them therefore changes the expectation for every method that names it.
 */
#include "trace/types.capnp.h"
#include "tests/cpp/schema/expected_schema.h"

#include <type_traits>

namespace tormo::schema_test {

// clang-format off: each node, method and field keeps its hand-laid row.
static_assert(std::is_class_v<network::gen::trace::Context>);

// The protocol lists the ids of the named nodes of this file; the parameter and result struct
// ids are written here as the derivation gives them, which the test recomputes.
const SchemaFile& trace_types_schema() {
    // Used only for parameters: nine of the sixteen methods in the two interfaces take no
    // arguments.
    const Layout empty{0, 0, {}};
    // The three register-reading methods of Context answer with this one pointer, whether they
    // take a category, a list of categories or nothing.
    const Layout register_values{0, 1, {{"values", 0, ptr(0)}}};
    // Fits readLinear and readPhysical, whose address is a plain 64-bit number. In readVirtual the
    // address is a pointer, so size drops from word 1 to word 0 and the layout is written out
    // there.
    const Layout read_at{2, 0, {{"address", 0, word(0)}, {"size", 1, word(1)}}};
    // Common result of the three memory reads, so they stay alike even though their parameters
    // differ.
    const Layout bytes{0, 1, {{"data", 0, ptr(0)}}};
    // Answer of writePhysical and writeVirtual; the single bit takes up a full data word.
    const Layout success{1, 0, {{"success", 0, bit(0)}}};
    // Result of transitionBefore and transitionAfter, both marked pipelinable.
    const Layout transition{0, 1, {{"transition", 0, ptr(0)}}};
    // Result of contextBefore and contextAfter on Transition, the counterpart of the previous
    // layout.
    const Layout context{0, 1, {{"context", 0, ptr(0)}}};
    // Result of the id method on both Context and Transition, one 64-bit value in word 0.
    const Layout id{1, 0, {{"id", 0, word(0)}}};
    // The 52 is the 20 entries below plus two structs for each of the 16 methods (12 + 4). The
    // group inside LogicalAddress counts as an entry too, and the id given to grouped must equal
    // the group's own id. The segment field has no ordinal; its members take 0 and 1, so offset is
    // ordinal 2. The group repeats its parent's size, {2, 0}, because it lives in the parent's
    // data section: register and index share bits 0 to 15, and the tag follows at bit 16.
    static const SchemaFile file{
        "trace/types.capnp", 0xcf90c3c9a946df8d, 52,
        {
            structure("trace/types.capnp:RegisterValue", TORMO_NODE(cd4543677b69089f),
                      {1, 1, {{"register", 0, bits(0, 16)}, {"value", 1, ptr(0)}}}),
            structure("trace/types.capnp:PhysicalAddressRange", TORMO_NODE(93716115aabfcc4a),
                      {2, 0, {{"begin", 0, bits(0, 64)}, {"end", 1, bits(64, 64)}}}),
            structure("trace/types.capnp:LogicalAddress", TORMO_NODE(c61887fc76e001a6),
                      {2, 0,
                       {{"segment", no_ordinal, grouped(0xe62eaf15078456b9)},
                        {"offset", 2, bits(64, 64)}}}),
            group("trace/types.capnp:LogicalAddress.segment", TORMO_NODE(e62eaf15078456b9),
                  {2, 0, {{"register", 0, bits(0, 16), 0}, {"index", 1, bits(0, 16), 1}}, {2, 16}}),
            structure("trace/types.capnp:VirtualAddress", TORMO_NODE(d7e006f9d31d2587),
                      {2, 1, {{"linear", 0, bits(0, 64), 0}, {"logical", 1, ptr(0), 1}}, {2, 64}}),
            structure("trace/types.capnp:MaybeVirtualAddress", TORMO_NODE(e8b9f8a72cbfc664),
                      {1, 1, {{"some", 0, ptr(0), 0}, {"none", 1, no_data(), 1}}, {2, 0}}),
            structure("trace/types.capnp:Address", TORMO_NODE(dab7cb06b90b8620),
                      {2, 1, {{"virtual", 0, ptr(0), 0}, {"physical", 1, bits(64, 64), 1}}, {2, 0}}),
            structure("trace/types.capnp:MemoryRange", TORMO_NODE(a183faa4c5298838),
                      {2, 1,
                       {{"address", 0, ptr(0)},
                        {"bitOffset", 1, bits(0, 64)},
                        {"sizeInBits", 2, bits(64, 64)}}}),
            structure("trace/types.capnp:MaybeContextId", TORMO_NODE(89e83897edcd3307),
                      {2, 0, {{"some", 0, bits(0, 64), 0}, {"none", 1, no_data(), 1}}, {2, 64}}),
            structure("trace/types.capnp:ContextRange", TORMO_NODE(e068e2b0377c860f),
                      {2, 0, {{"begin", 0, bits(0, 64)}, {"end", 1, bits(64, 64)}}}),
            structure("trace/types.capnp:MaybeContextRange", TORMO_NODE(cdab050a68787f5b),
                      {1, 1, {{"none", 0, no_data(), 0}, {"some", 1, ptr(0), 1}}, {2, 0}}),
            structure("trace/types.capnp:MaybeTransitionId", TORMO_NODE(f9c7db60087234fc),
                      {2, 0, {{"some", 0, bits(0, 64), 0}, {"none", 1, no_data(), 1}}, {2, 64}}),
            structure("trace/types.capnp:TransitionRange", TORMO_NODE(f1d2266d326db21d),
                      {2, 0, {{"begin", 0, bits(0, 64)}, {"end", 1, bits(64, 64)}}}),
            interface(
                "trace/types.capnp:Context", TORMO_NODE(c0dacc29ad7f884d),
                {
                    {0, "id", TORMO_NODE(e4df4717fc38864d), empty, TORMO_NODE(d641fc39eecbc4dd), id,
                     Hint::no_pipelining},
                    {1, "transitionBefore", TORMO_NODE(fb996e29d3db3465), empty,
                     TORMO_NODE(e87679b5da1e0f51), transition, Hint::pipelinable},
                    {2, "transitionAfter", TORMO_NODE(d3bf98e7ef16876d), empty,
                     TORMO_NODE(d51ada1bb86d68a6), transition, Hint::pipelinable},
                    {3, "readRegisterCategory", TORMO_NODE(88e66476324e8bfe),
                     {1, 0, {{"category", 0, bits(0, 16)}}}, TORMO_NODE(8ee3b4392b5fc891),
                     register_values, Hint::no_pipelining},
                    {4, "readAllRegisters", TORMO_NODE(f05cd5e7df41c137), empty,
                     TORMO_NODE(fe5f497cd4e8ba56), register_values, Hint::no_pipelining},
                    {5, "readRegisterCategories", TORMO_NODE(f6cb3fc9dceb4741),
                     {0, 1, {{"categories", 0, ptr(0)}}}, TORMO_NODE(db749ce47bb0b086),
                     register_values, Hint::no_pipelining},
                    {6, "readLinear", TORMO_NODE(dae417ceda5e2384), read_at,
                     TORMO_NODE(f300ceb6c3f97ab5), bytes, Hint::no_pipelining},
                    {7, "readPhysical", TORMO_NODE(90db86b0c9e7c354), read_at,
                     TORMO_NODE(8964aa120497b5ac), bytes, Hint::no_pipelining},
                    {8, "ossi", TORMO_NODE(fd664f4d0a419558), empty, TORMO_NODE(f61dff78a13361ef),
                     {0, 1, {{"ossi", 0, ptr(0)}}}, Hint::pipelinable},
                    {9, "readVirtual", TORMO_NODE(83fccdf6bbe3692f),
                     {1, 1, {{"address", 0, ptr(0)}, {"size", 1, bits(0, 64)}}},
                     TORMO_NODE(87a20e64aa1054fb), bytes, Hint::no_pipelining},
                    {10, "writePhysical", TORMO_NODE(b270b58714575cdc),
                     {1, 1, {{"address", 0, bits(0, 64)}, {"buffer", 1, ptr(0)}}},
                     TORMO_NODE(94b30f25fe7a5b49), success, Hint::no_pipelining},
                    {11, "writeVirtual", TORMO_NODE(e39ec5133a0dc66d),
                     {0, 2, {{"address", 0, ptr(0)}, {"buffer", 1, ptr(1)}}},
                     TORMO_NODE(f120e483bc6b4abd), success, Hint::no_pipelining},
                }),
            interface("trace/types.capnp:Transition", TORMO_NODE(e5b1319113152077),
                      {
                            {0, "id", TORMO_NODE(dbd11ea95b6cdb2a), empty,
                             TORMO_NODE(f9edd5bab5fcb472), id, Hint::no_pipelining},
                            {1, "contextBefore", TORMO_NODE(f2bfdd0c09a3b33b), empty,
                             TORMO_NODE(a01cadb89b288345), context, Hint::pipelinable},
                            {2, "contextAfter", TORMO_NODE(f2b5f57e93bc1335), empty,
                             TORMO_NODE(df9c5714891fa799), context, Hint::pipelinable},
                            {3, "transitionData", TORMO_NODE(80e349b80347fbc8), empty,
                             TORMO_NODE(d1753686f5494e63), {0, 1, {{"result", 0, ptr(0)}}},
                             Hint::no_pipelining},
                      }),
            structure("trace/types.capnp:TransitionData", TORMO_NODE(eba0d3dd7ea17d35),
                      {1, 2,
                       {{"pc", 0, ptr(0)},
                        {"mode", 1, bits(0, 16)},
                        {"instruction", 2, ptr(1), 0},
                        {"interrupt", 3, ptr(1), 1}},
                       {2, 16}}),
            structure("trace/types.capnp:Instruction", TORMO_NODE(8b0500b2486f91be),
                      {0, 2, {{"data", 0, ptr(0)}, {"str", 1, ptr(1)}}}),
            structure("trace/types.capnp:MaybeInstruction", TORMO_NODE(d79d9575da0e9eaf),
                      {1, 1, {{"some", 0, ptr(0), 0}, {"none", 1, no_data(), 1}}, {2, 0}}),
            structure("trace/types.capnp:Interrupt", TORMO_NODE(ec80b08820004bbe),
                      {0, 2, {{"relatedInstruction", 0, ptr(0)}, {"str", 1, ptr(1)}}}),
            enumeration("trace/types.capnp:Mode", TORMO_NODE(ab4f722cf41fe899),
                        {"x8664", "x8632", "x8616", "aarch64A64", "aarch64A32", "aarch64T32",
                         "aarch32A32", "aarch32T32"}),
        }};
    // Tag positions above depend on what was placed first. VirtualAddress has a 64-bit value in
    // word 0, so its tag is at bit 64; Address has its tag at bit 0 and physical in word 1;
    // TransitionData has mode in bits 0 to 15 and the tag at bit 16. The order of alternatives
    // matters as well: in MaybeContextRange none is 0, while in MaybeContextId some is 0, so an
    // all-default struct reads as none in the first and as some in the second.
    return file;
}
// clang-format on

}  // namespace tormo::schema_test
