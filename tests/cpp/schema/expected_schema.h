#pragma once
// The wire schema as the protocol fixes it, one table per schema file (tables/*.cpp), kept
// apart from the schema files so that the conformance test compares two independent
// writings of the protocol: these tables and what the schema compiler made of the files.

#include <capnp/raw-schema.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tormo::schema_test {

// A node id with the schema record that the generated code holds for it. Naming the record
// (capnp::schemas::s_<id>) turns a node missing from the compiled schema into a build error.
struct NodeRef {
    std::uint64_t id;
    const capnp::_::RawSchema* compiled;
};
#define TORMO_NODE(hex) (::tormo::schema_test::NodeRef{0x##hex##ull, &::capnp::schemas::s_##hex})

// Where a field sits in its struct.
struct Place {
    enum class Section { data, pointer, none, group };
    Section section;
    std::uint32_t first = 0;  // data: first bit; pointer: index
    std::uint32_t width = 0;  // data: width in bits
    std::uint64_t group_id = 0;
};
inline Place bits(std::uint32_t first, std::uint32_t width) { return {Place::Section::data, first, width}; }
inline Place bit(std::uint32_t n) { return bits(n, 1); }
inline Place u8_at(std::uint32_t byte) { return bits(8 * byte, 8); }
inline Place u16_at(std::uint32_t byte) { return bits(8 * byte, 16); }
inline Place word(std::uint32_t n) { return bits(64 * n, 64); }
inline Place ptr(std::uint32_t index) { return {Place::Section::pointer, index}; }
inline Place no_data() { return {Place::Section::none}; }
inline Place grouped(std::uint64_t group_id) { return {Place::Section::group, 0, 0, group_id}; }

constexpr int no_ordinal = -1;  // a group or a named union has no ordinal
constexpr int not_in_union = -1;

struct Field {
    const char* name;
    int ordinal;
    Place place;
    int tag = not_in_union;
    std::optional<std::uint64_t> explicit_default = std::nullopt;
};

// The union tag of a struct: how many members, and the first bit of its 16-bit slot.
struct Union {
    std::uint16_t members = 0;
    std::uint32_t tag_bit = 0;
};

// Fields are listed in declaration order, which is also the order in which the compiler
// numbers a struct's groups.
struct Layout {
    std::uint16_t data_words;
    std::uint16_t pointers;
    std::vector<Field> fields;
    Union tagged = {};
};

// Whether the generated request builder asks the RPC system not to prepare pipelining:
// set exactly when the results cannot hold a capability.
enum class Hint { pipelinable, no_pipelining };

struct Method {
    std::uint16_t ordinal;
    const char* name;
    NodeRef params;
    Layout param_layout;
    NodeRef results;
    Layout result_layout;
    Hint hint;
};

struct Node {
    enum class Kind { structure, group, enumeration, interface, annotation };
    Kind kind;
    const char* display_name;  // "file path:dotted name", as the compiler records it
    NodeRef ref;
    Layout layout = {0, 0, {}};                // structs and groups
    std::vector<const char*> enumerants = {};  // enums, in ordinal order
    std::vector<const char*> reg_names = {};   // register enums: the regName of each enumerant
    std::vector<std::uint64_t> superclasses = {};
    std::vector<Method> methods = {};
    bool written_out_id = false;  // the id stands in the file instead of being derived
};

inline Node structure(const char* name, NodeRef ref, Layout layout) {
    return {Node::Kind::structure, name, ref, std::move(layout)};
}
inline Node group(const char* name, NodeRef ref, Layout layout) {
    return {Node::Kind::group, name, ref, std::move(layout)};
}
inline Node enumeration(const char* name, NodeRef ref, std::vector<const char*> enumerants,
                        std::vector<const char*> reg_names = {}) {
    return {Node::Kind::enumeration, name, ref, {0, 0, {}}, std::move(enumerants), std::move(reg_names)};
}
inline Node interface(const char* name, NodeRef ref, std::vector<Method> methods,
                      std::vector<std::uint64_t> superclasses = {}) {
    return {Node::Kind::interface, name, ref, {0, 0, {}}, {}, {}, std::move(superclasses), std::move(methods)};
}
inline Node annotation(const char* name, NodeRef ref) { return {Node::Kind::annotation, name, ref}; }

struct SchemaFile {
    const char* path;  // from the schema root
    std::uint64_t id;
    std::size_t node_count;  // every node the compiler makes for the file
    std::vector<Node> nodes;
};

const SchemaFile& bookmark_schema();
const SchemaFile& classic_ns_schema();
const SchemaFile& debugger_schema();
const SchemaFile& filter_schema();
const SchemaFile& memory_history_schema();
const SchemaFile& memory_watcher_schema();
const SchemaFile& ossi_schema();
const SchemaFile& prototypes_schema();
const SchemaFile& tormo_schema();
const SchemaFile& search_in_memory_schema();
const SchemaFile& session_schema();
const SchemaFile& stack_events_schema();
const SchemaFile& stack_events_calltree_schema();
const SchemaFile& stack_events_iterator_schema();
const SchemaFile& stack_events_types_schema();
const SchemaFile& trace_schema();
const SchemaFile& registers_schema();
const SchemaFile& trace_types_schema();
const SchemaFile& typeinfo_schema();

// The nineteen files, in the order above.
std::vector<const SchemaFile*> all_schema_files();

}  // namespace tormo::schema_test
