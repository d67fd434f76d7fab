/*
 * Spells out the expected `debugger.capnp` schema as constant data: a base interface with the
 * breakpoint calls, two debugger interfaces that extend it, and the structs and enum around them.
 * The first call to `debugger_schema()` builds the table and later calls return the same object.
 * Methods with one common signature come from `from_transition`; the rest are written in place.
 * The `static_assert` stops the build if the generated header has no class `DebuggerBase`.
 */
#include "debugger.capnp.h"
#include "tests/cpp/schema/expected_schema.h"

#include <type_traits>

namespace tormo::schema_test {

// clang-format off: each node, method and field keeps its hand-laid row.
static_assert(std::is_class_v<network::gen::DebuggerBase>);

namespace {

// `TraceDebugger` and `VmiDebugger` pass this id as their parent. The same digits stand in the
// `TORMO_NODE` of `DebuggerBase`, so a new id has to be entered in both places, or the children
// would name a parent that the table does not list.
constexpr std::uint64_t debugger_base = 0xc16b03702f537223;

// Every trace-debugger method starts from a transition and answers one `result` pointer.
Method from_transition(std::uint16_t ordinal, const char* name, NodeRef params,
                       NodeRef results) {
    // The parameters use one data word and no pointer, the results no data word and one pointer.
    // Callers supply what differs: ordinal, name and the two struct ids. The ordinal identifies
    // the method on the wire, so it must stay with its name.
    return {ordinal, name, params, {1, 0, {{"transition", 0, word(0)}}},
            results, {0, 1, {{"result", 0, ptr(0)}}}, Hint::no_pipelining};
}

}  // namespace

// A union layout ends in a pair: the number of members and the bit where the tag sits. Cap'n Proto
// places the tag just before the second member. In `StepResult`, `ok` fills bits 0 to 63, so the
// tag lands at bit 64. In `MaybeBreakpoint`, `none` takes no room, so the tag sits at bit 0 and
// the 64-bit `some` moves to word 1. Swapping two members can therefore change the layout.
const SchemaFile& debugger_schema() {
    // The 36 is the ten nodes listed plus a parameter and a result struct for each of the 13
    // methods, 10 + 26. A new method adds two, a new struct or enum one.
    static const SchemaFile file{
        "debugger.capnp", 0x8b1210c8221c0044, 36,
        {
            interface(
                "debugger.capnp:DebuggerBase", TORMO_NODE(c16b03702f537223),
                {
                    {0, "addBreakpoint", TORMO_NODE(a559ed8d0333cb1d), {1, 0, {{"pc", 0, word(0)}}},
                     TORMO_NODE(e5b4955c26dfb26f), {1, 0, {{"breakpoint", 0, word(0)}}},
                     Hint::no_pipelining},
                    {1, "delBreakpoint", TORMO_NODE(f6f059cfe7b8ad88),
                     {1, 0, {{"breakpointId", 0, word(0)}}}, TORMO_NODE(a51e1e81e69e57b3),
                     {1, 0, {{"deleted", 0, bit(0)}}}, Hint::no_pipelining},
                    {2, "breakpoints", TORMO_NODE(cdb84a17c210aa68), {0, 0, {}},
                     TORMO_NODE(df75b024384bcc82), {0, 1, {{"breakpoints", 0, ptr(0)}}},
                     Hint::no_pipelining},
                }),
            structure("debugger.capnp:DebuggerBase.Breakpoint", TORMO_NODE(ffc4a56099d76c08),
                      {2, 0, {{"id", 0, word(0)}, {"pc", 1, word(1)}}}),
            interface("debugger.capnp:TraceDebugger", TORMO_NODE(94af8d0a5eb9e5dc),
                      {
                            from_transition(0, "next", TORMO_NODE(fc7ddfc15fd7bcb3),
                                            TORMO_NODE(e6ddb8c16604ce5c)),
                            from_transition(1, "previous", TORMO_NODE(f0c5db8b3d842af2),
                                            TORMO_NODE(9f511e39fb6d7fd8)),
                            from_transition(2, "stepOut", TORMO_NODE(b4af4453f05bf20e),
                                            TORMO_NODE(a23949ee399bc09c)),
                            from_transition(3, "stepOver", TORMO_NODE(d00baff20ba1d11c),
                                            TORMO_NODE(f182df868c66183a)),
                            from_transition(4, "reverseStepOut", TORMO_NODE(b1db001e455cf12c),
                                            TORMO_NODE(fe53132b2482f821)),
                            from_transition(5, "reverseStepOver", TORMO_NODE(ebe356ddab189fbc),
                                            TORMO_NODE(ba9e65c4adcfde1c)),
                      },
                      {debugger_base}),
            structure("debugger.capnp:TraceDebugger.ReachedBreakpoint",
                      TORMO_NODE(c93132519544564e),
                      {2, 0, {{"context", 0, word(0)}, {"breakpoint", 1, word(1)}}}),
            structure("debugger.capnp:TraceDebugger.MaybeReachedBreakpoint",
                      TORMO_NODE(979de474a47c30a2),
                      {1, 1, {{"none", 0, no_data(), 0}, {"some", 1, ptr(0), 1}}, {2, 0}}),
            structure("debugger.capnp:TraceDebugger.StepResult", TORMO_NODE(df95d516558570d0),
                      {2, 0, {{"ok", 0, word(0), 0}, {"notInTrace", 1, no_data(), 1}}, {2, 64}}),
            interface("debugger.capnp:VmiDebugger", TORMO_NODE(af92d938aa6642e8),
                      {
                            {0, "resume", TORMO_NODE(f42c8d3ca4f3a2b1), {0, 0, {}},
                             TORMO_NODE(ee9aece22130aa87), {0, 0, {}}, Hint::no_pipelining},
                            {1, "step", TORMO_NODE(d6f6cc0fddf44ed7), {0, 0, {}},
                             TORMO_NODE(f596c99a820d11af), {0, 0, {}}, Hint::no_pipelining},
                            {2, "status", TORMO_NODE(fb859b103c472667), {0, 0, {}},
                             TORMO_NODE(949bf5c625a64715), {1, 0, {{"status", 0, u16_at(0)}}},
                             Hint::no_pipelining},
                            {3, "pause", TORMO_NODE(dfff4ad7e2161a61), {0, 0, {}},
                             TORMO_NODE(cc0676588a87e4dc), {0, 1, {{"result", 0, ptr(0)}}},
                             Hint::no_pipelining},
                      },
                      {debugger_base}),
            enumeration("debugger.capnp:VmiDebugger.Status", TORMO_NODE(d82bf703367bb1d4),
                        {"running", "breaking", "pausing", "unknown"}),
            structure("debugger.capnp:VmiDebugger.MaybeBreakpoint", TORMO_NODE(b8ba7fea9f8c7aa3),
                      {2, 0, {{"none", 0, no_data(), 0}, {"some", 1, word(1), 1}}, {2, 0}}),
            structure("debugger.capnp:Debugger", TORMO_NODE(d2e0351d076105b3),
                      {1, 1, {{"trace", 0, ptr(0), 0}, {"vmi", 1, ptr(0), 1}}, {2, 0}}),
        }};
    return file;
}
// clang-format on

}  // namespace tormo::schema_test
