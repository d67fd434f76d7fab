// Proves the compiled wire schema against the protocol: every node id follows from the file
// ids and the names and equals the tables' id; structs, unions, defaults, methods and
// interface inheritance are what the tables say. Everything is read from the schema records
// that the generated code carries, i.e. from what the compiler actually produced.

#include "tests/cpp/schema/expected_schema.h"
#include "tests/cpp/schema/node_id.h"

#include <capnp/message.h>
#include <capnp/schema.capnp.h>
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace tormo::schema_test {
namespace {

using capnp::schema::Node;
using capnp::schema::Type;
using CompiledNode = capnp::schema::Node::Reader;

constexpr std::uint64_t reg_name_annotation = 0xc576ea56294b1154;
// The discriminant value of a field outside any union; the tables write not_in_union for it.
constexpr std::uint16_t no_discriminant = 0xffff;

// readMessageUnchecked does no bounds checking and copies nothing: the reader points into the
// words of the generated record. Those are static data, so compiled_by_id can keep readers without
// owning a message.
CompiledNode compiled_node(const NodeRef& ref) {
    return capnp::readMessageUnchecked<capnp::schema::Node>(ref.compiled->encodedNode);
}

std::string str(capnp::Text::Reader text) { return {text.cStr(), text.size()}; }

// One node of the tables, flattened: the named ones, groups and the implicit parameter and
// result structs, each with the id that the derivation gives from the tables alone.
struct Entry {
    const SchemaFile* file;
    std::string display_name;
    NodeRef ref;
    std::uint64_t derived_id;
    std::uint64_t scope_id;                // the lexical parent, 0 for a method's implicit struct
    const tormo::schema_test::Node* node;  // null for a method's implicit struct
    // Null for interfaces, enums and annotations, so the tests take a non-null layout as the sign
    // of a struct node.
    const Layout* layout;                  // structs, groups and implicit structs
};

// Cuts at the last dot, but only if it comes after the colon, because file names contain dots too.
// "bookmark.capnp:Bookmarks.Edit" gives "bookmark.capnp:Bookmarks", while
// "bookmark.capnp:Bookmarks" gives an empty string, which means that the parent is the file
// itself.
std::string parent_name(const std::string& display_name) {
    const auto colon = display_name.find(':');
    const auto dot = display_name.rfind('.');
    return dot == std::string::npos || dot < colon ? std::string() : display_name.substr(0, dot);
}

// Stops at the colon for a top-level node, so "bookmark.capnp:Bookmarks" gives "Bookmarks" and
// "bookmark.capnp:Bookmarks.Edit" gives "Edit".
std::string short_name(const std::string& display_name) {
    return display_name.substr(display_name.find_last_of(":.") + 1);
}

// The index counts all fields of the parent, not just its groups: a group listed third has index 2
// even if two plain fields come before it. Moving a group's row in a table therefore changes its
// derived id.
std::uint16_t group_index(const Layout& parent, std::uint64_t id) {
    for (std::size_t i = 0; i < parent.fields.size(); ++i) {
        const Place& place = parent.fields[i].place;
        if (place.section == Place::Section::group && place.group_id == id) {
            return static_cast<std::uint16_t>(i);
        }
    }
    throw std::logic_error("group without a member in its parent");
}

// Turns the nested table rows into a flat list: one entry for each node, followed by two for each
// of its methods. The entries point into the file's nodes and layouts, so the SchemaFile must
// outlive them.
std::vector<Entry> flatten(const SchemaFile& file) {
    std::map<std::string, const tormo::schema_test::Node*> by_name;
    // Indexing the names first lets a child stand before its parent in the table. A parent that
    // has no row makes the at() below throw.
    for (const auto& node : file.nodes) by_name[node.display_name] = &node;

    std::vector<Entry> entries;
    for (const auto& node : file.nodes) {
        const std::string parent = parent_name(node.display_name);
        const auto* parent_node = parent.empty() ? nullptr : by_name.at(parent);
        // The parent's id comes from the tables, not from its own derivation, so one wrong id does
        // not spread to the whole subtree, and children of a node with a written-out id still
        // derive correctly.
        const std::uint64_t parent_id = parent_node ? parent_node->ref.id : file.id;
        // A group's row needs a parent row, because its index is looked up in parent_node->layout.
        // Other nodes are derived from their short name.
        const std::uint64_t derived = node.kind == tormo::schema_test::Node::Kind::group
                                          ? group_id(parent_id, group_index(parent_node->layout, node.ref.id))
                                          : named_node_id(parent_id, short_name(node.display_name));
        const bool is_struct = node.kind == tormo::schema_test::Node::Kind::structure ||
                               node.kind == tormo::schema_test::Node::Kind::group;
        entries.push_back(
            {&file, node.display_name, node.ref, derived, parent_id, &node, is_struct ? &node.layout : nullptr});
        // The compiler names these structs after the method, as in
        // "bookmark.capnp:Bookmarks.add$Params". They have no row of their own, and their scope id
        // is 0 even though the interface's id goes into their derivation.
        for (const auto& method : node.methods) {
            const std::string prefix = std::string(node.display_name) + "." + method.name;
            entries.push_back({&file, prefix + "$Params", method.params,
                               method_struct_id(node.ref.id, method.ordinal, false), 0, nullptr, &method.param_layout});
            entries.push_back({&file, prefix + "$Results", method.results,
                               method_struct_id(node.ref.id, method.ordinal, true), 0, nullptr, &method.result_layout});
        }
    }
    return entries;
}

// Every compiled node that the tables name, by id, across all nineteen files.
const std::map<std::uint64_t, CompiledNode>& compiled_by_id() {
    // Built on the first call and shared by all later ones, since the reference and capability
    // checks look ids up many times.
    static const auto index = [] {
        std::map<std::uint64_t, CompiledNode> by_id;
        for (const auto* file : all_schema_files()) {
            // emplace keeps the first node if an id occurs twice; the counting test is what
            // reports the duplicate.
            for (const auto& entry : flatten(*file)) by_id.emplace(entry.ref.id, compiled_node(entry.ref));
        }
        return by_id;
    }();
    return index;
}

// The width in bits of a data field, or nullopt for a type that lives in the pointer section. Void
// gives 0 and not nullopt, so that it is not mistaken for a pointer.
std::optional<std::uint32_t> data_width(Type::Reader type) {
    switch (type.which()) {
        case Type::VOID: return 0;
        case Type::BOOL: return 1;
        case Type::INT8:
        case Type::UINT8: return 8;
        case Type::INT16:
        case Type::UINT16:
        case Type::ENUM: return 16;
        case Type::INT32:
        case Type::UINT32:
        case Type::FLOAT32: return 32;
        case Type::INT64:
        case Type::UINT64:
        case Type::FLOAT64: return 64;
        default: return std::nullopt;  // a pointer
    }
}

// What decides the no-pipelining hint: whether a value of this type can carry a capability,
// directly or through the structs and lists that it reaches.
bool can_hold_capability(Type::Reader type, std::set<std::uint64_t>& seen);

// Searches depth first and stops at the first capability. A struct already in seen adds nothing:
// either it is still being searched further up the call chain, which will get to its remaining
// fields, or it was finished without a hit. This also ends the recursion for structs that contain
// themselves.
bool struct_can_hold_capability(std::uint64_t id, std::set<std::uint64_t>& seen) {
    if (!seen.insert(id).second) return false;
    const auto found = compiled_by_id().find(id);
    // An unknown struct fails the test but counts as holding no capability, so the search goes on
    // through the other fields.
    if (found == compiled_by_id().end()) {
        ADD_FAILURE() << "struct " << std::hex << id << " is not in the tables";
        return false;
    }
    for (auto field : found->second.getStruct().getFields()) {
        // A group is a node of its own, and its fields are not in the parent's list, so they are
        // reached through the group's type id.
        if (field.isGroup() ? struct_can_hold_capability(field.getGroup().getTypeId(), seen)
                            : can_hold_capability(field.getSlot().getType(), seen)) {
            return true;
        }
    }
    return false;
}

// AnyPointer counts as a capability because it may hold one at run time. Lists are unwrapped down
// to their element type; text, data, enums and numbers end the search with false.
bool can_hold_capability(Type::Reader type, std::set<std::uint64_t>& seen) {
    switch (type.which()) {
        case Type::INTERFACE:
        case Type::ANY_POINTER: return true;
        case Type::STRUCT: return struct_can_hold_capability(type.getStruct().getTypeId(), seen);
        case Type::LIST: return can_hold_capability(type.getList().getElementType(), seen);
        default: return false;
    }
}

// Ids that a compiled node refers to: nested declarations, groups, field types, method
// structs, superclasses and annotations on enumerants.
void collect_referenced_ids(Type::Reader type, std::set<std::uint64_t>& ids) {
    // Lists are unwrapped, so List(List(T)) yields the id of T. Types such as numbers, text and
    // AnyPointer name no node and add nothing.
    switch (type.which()) {
        case Type::STRUCT: ids.insert(type.getStruct().getTypeId()); break;
        case Type::ENUM: ids.insert(type.getEnum().getTypeId()); break;
        case Type::INTERFACE: ids.insert(type.getInterface().getTypeId()); break;
        case Type::LIST: collect_referenced_ids(type.getList().getElementType(), ids); break;
        default: break;
    }
}

// Collects direct references only. The nodes behind them are not followed, since those in the
// tables have entries of their own and are examined there.
std::set<std::uint64_t> referenced_ids(CompiledNode node) {
    std::set<std::uint64_t> ids;
    for (auto nested : node.getNestedNodes()) ids.insert(nested.getId());
    switch (node.which()) {
        case Node::STRUCT:
            for (auto field : node.getStruct().getFields()) {
                if (field.isGroup()) {
                    ids.insert(field.getGroup().getTypeId());
                } else {
                    collect_referenced_ids(field.getSlot().getType(), ids);
                }
            }
            break;
        case Node::INTERFACE:
            for (auto method : node.getInterface().getMethods()) {
                ids.insert(method.getParamStructType());
                ids.insert(method.getResultStructType());
            }
            for (auto superclass : node.getInterface().getSuperclasses()) ids.insert(superclass.getId());
            break;
        case Node::ENUM:
            for (auto enumerant : node.getEnum().getEnumerants()) {
                for (auto annotation : enumerant.getAnnotations()) ids.insert(annotation.getId());
            }
            break;
        default: break;
    }
    return ids;
}

// Checks the tables themselves against fixed totals, so that a row dropped or added by mistake
// shows up even if the remaining rows match the compiled schema. A deliberate protocol change has
// to update the numbers below.
TEST(SchemaTables, CountTheNodesThatTheProtocolHas) {
    std::set<std::uint64_t> ids;
    std::size_t interfaces = 0, methods = 0, structs = 0, enums = 0, annotations = 0;
    std::size_t no_pipelining = 0;
    for (const auto* file : all_schema_files()) {
        const auto entries = flatten(*file);
        EXPECT_EQ(entries.size(), file->node_count) << file->path;
        for (const auto& entry : entries) {
            // The set spans all files, so an id used twice is caught even when the two nodes are
            // in different tables.
            EXPECT_TRUE(ids.insert(entry.ref.id).second) << entry.display_name;
            if (entry.layout) ++structs;
            // Implicit method structs stop here. Methods are counted from their interface's entry,
            // which keeps them from being counted again through their two structs.
            if (!entry.node) continue;
            using Kind = tormo::schema_test::Node::Kind;
            if (entry.node->kind == Kind::interface) ++interfaces;
            if (entry.node->kind == Kind::enumeration) ++enums;
            if (entry.node->kind == Kind::annotation) ++annotations;
            methods += entry.node->methods.size();
            for (const auto& method : entry.node->methods) {
                if (method.hint == Hint::no_pipelining) ++no_pipelining;
            }
        }
    }
    EXPECT_EQ(all_schema_files().size(), 19u);
    // The kinds add up to this total: 35 interfaces + 369 structs + 19 enums + 1 annotation = 424.
    // Of the structs, 2 * 144 = 288 are implicit method structs, which leaves 81 named structs and
    // groups.
    EXPECT_EQ(ids.size(), 424u);
    EXPECT_EQ(interfaces, 35u);
    EXPECT_EQ(methods, 144u);
    EXPECT_EQ(structs, 369u);
    EXPECT_EQ(enums, 19u);
    EXPECT_EQ(annotations, 1u);
    EXPECT_EQ(no_pipelining, 101u);
}

// The parameter is one schema file. GoogleTest creates a new fixture object for each test, so the
// cached entries are never shared between tests.
class CompiledSchemaFile : public testing::TestWithParam<const SchemaFile*> {
protected:
    // Flattening waits until the test body asks for it, so an exception from a malformed table is
    // reported as a failure of that test.
    const std::vector<Entry>& entries() {
        if (entries_.empty()) entries_ = flatten(*GetParam());
        return entries_;
    }

private:
    std::vector<Entry> entries_;
};

TEST_P(CompiledSchemaFile, NodeIdsFollowFromTheFileIdAndTheNames) {
    for (const auto& entry : entries()) {
        SCOPED_TRACE(entry.display_name);
        const CompiledNode compiled = compiled_node(entry.ref);
        // The generated record holds the id twice, beside the encoded node and inside it, and both
        // have to match the tables.
        EXPECT_EQ(entry.ref.compiled->id, entry.ref.id);
        EXPECT_EQ(compiled.getId(), entry.ref.id);
        EXPECT_EQ(str(compiled.getDisplayName()), entry.display_name);
        EXPECT_EQ(compiled.getScopeId(), entry.scope_id);
        // A written-out id must differ from the derived one, which keeps the flag off nodes whose
        // id does follow from their name.
        if (entry.node && entry.node->written_out_id) {
            // The server knows this node by an id that its name does not derive.
            EXPECT_NE(entry.derived_id, entry.ref.id);
        } else {
            EXPECT_EQ(entry.derived_id, entry.ref.id) << std::hex << entry.derived_id;
        }
    }
}

TEST_P(CompiledSchemaFile, NodesAreOfTheirKind) {
    using Kind = tormo::schema_test::Node::Kind;
    for (const auto& entry : entries()) {
        SCOPED_TRACE(entry.display_name);
        const CompiledNode compiled = compiled_node(entry.ref);
        // Implicit method structs have no table node; they must be ordinary structs and not
        // groups.
        const Kind kind = entry.node ? entry.node->kind : Kind::structure;
        switch (kind) {
            case Kind::structure:
            case Kind::group:
                // ASSERT leaves the test before getStruct reads a union member that is not the
                // active one. The kinds whose contents are not read here need only EXPECT.
                ASSERT_EQ(compiled.which(), Node::STRUCT);
                EXPECT_EQ(compiled.getStruct().getIsGroup(), kind == Kind::group);
                break;
            case Kind::enumeration: EXPECT_EQ(compiled.which(), Node::ENUM); break;
            case Kind::interface: EXPECT_EQ(compiled.which(), Node::INTERFACE); break;
            case Kind::annotation: {
                ASSERT_EQ(compiled.which(), Node::ANNOTATION);
                const auto annotation = compiled.getAnnotation();
                EXPECT_EQ(annotation.getType().which(), Type::TEXT);
                EXPECT_TRUE(annotation.getTargetsEnumerant());
                EXPECT_FALSE(annotation.getTargetsEnum() || annotation.getTargetsField() ||
                             annotation.getTargetsStruct() || annotation.getTargetsFile() ||
                             annotation.getTargetsInterface() || annotation.getTargetsMethod());
                break;
            }
        }
    }
}

// A failed ASSERT returns from this helper alone, so the caller still goes on to the next field.
void expect_place(capnp::schema::Field::Reader compiled, const Field& expected) {
    if (expected.place.section == Place::Section::group) {
        ASSERT_TRUE(compiled.isGroup());
        EXPECT_EQ(compiled.getGroup().getTypeId(), expected.place.group_id);
        return;
    }
    ASSERT_TRUE(compiled.isSlot());
    const auto slot = compiled.getSlot();
    const auto width = data_width(slot.getType());
    switch (expected.place.section) {
        case Place::Section::data:
            ASSERT_TRUE(width.has_value()) << "a pointer where data was expected";
            EXPECT_EQ(*width, expected.place.width);
            // The schema counts a data offset in units of the field's own width, the tables in
            // bits. A 64-bit field at offset 1 starts at bit 1 * 64 = 64, which is word(1); a
            // 16-bit field at offset 1 starts at bit 16.
            EXPECT_EQ(slot.getOffset() * *width, expected.place.first);
            break;
        case Place::Section::pointer:
            ASSERT_FALSE(width.has_value()) << "data where a pointer was expected";
            EXPECT_EQ(slot.getOffset(), expected.place.first);
            break;
        // Void takes up no space, so there is no offset to compare.
        case Place::Section::none: EXPECT_EQ(slot.getType().which(), Type::VOID); break;
        case Place::Section::group: break;
    }
    // The flag tells a default written in the schema from an implied zero, so an explicit default
    // of 0 still has to be listed in the tables.
    EXPECT_EQ(slot.getHadExplicitDefault(), expected.explicit_default.has_value());
    if (expected.explicit_default) {
        // The tables can express only UInt64 defaults; an explicit default of another type fails
        // here.
        ASSERT_EQ(slot.getDefaultValue().which(), capnp::schema::Value::UINT64);
        EXPECT_EQ(slot.getDefaultValue().getUint64(), *expected.explicit_default);
    }
}

TEST_P(CompiledSchemaFile, StructsHaveTheirLayout) {
    for (const auto& entry : entries()) {
        if (!entry.layout) continue;
        SCOPED_TRACE(entry.display_name);
        const CompiledNode compiled = compiled_node(entry.ref);
        ASSERT_EQ(compiled.which(), Node::STRUCT);
        const auto layout = compiled.getStruct();
        const Layout& expected = *entry.layout;
        EXPECT_EQ(layout.getDataWordCount(), expected.data_words);
        EXPECT_EQ(layout.getPointerCount(), expected.pointers);
        EXPECT_EQ(layout.getDiscriminantCount(), expected.tagged.members);
        // Without a union the tag offset means nothing, so it is compared only when there are
        // members. It counts 16-bit units: offset 1 is bit 16.
        if (expected.tagged.members > 0) {
            EXPECT_EQ(layout.getDiscriminantOffset() * 16, expected.tagged.tag_bit);
        }
        const auto fields = layout.getFields();
        // The loop indexes both lists with i, so unequal sizes must end the test here.
        ASSERT_EQ(fields.size(), expected.fields.size());
        for (unsigned i = 0; i < fields.size(); ++i) {
            const auto field = fields[i];
            const Field& want = expected.fields[i];
            SCOPED_TRACE(want.name);
            EXPECT_EQ(str(field.getName()), want.name);
            // A field's place in the compiled list must equal its place in the source. The tables'
            // declaration order can then serve both to pair fields here and to number groups in
            // group_index.
            EXPECT_EQ(field.getCodeOrder(), i);
            if (want.ordinal == no_ordinal) {
                EXPECT_TRUE(field.getOrdinal().isImplicit());
            } else {
                ASSERT_TRUE(field.getOrdinal().isExplicit());
                EXPECT_EQ(field.getOrdinal().getExplicit(), want.ordinal);
            }
            // Members of a union carry their tag, such as 0 for ok and 1 for err in EditResult;
            // other fields must carry 0xffff.
            EXPECT_EQ(field.getDiscriminantValue(),
                      want.tag == not_in_union ? no_discriminant : static_cast<std::uint16_t>(want.tag));
            expect_place(field, want);
        }
    }
}

TEST_P(CompiledSchemaFile, InterfacesHaveTheirMethodsAndSuperclasses) {
    for (const auto& entry : entries()) {
        if (!entry.node || entry.node->kind != tormo::schema_test::Node::Kind::interface) continue;
        SCOPED_TRACE(entry.display_name);
        const auto compiled = compiled_node(entry.ref).getInterface();

        std::vector<std::uint64_t> superclasses;
        for (auto superclass : compiled.getSuperclasses()) superclasses.push_back(superclass.getId());
        // Compared as vectors, so the order of the superclasses counts as well as their ids.
        EXPECT_EQ(superclasses, entry.node->superclasses);

        const auto methods = compiled.getMethods();
        ASSERT_EQ(methods.size(), entry.node->methods.size());
        for (const auto& want : entry.node->methods) {
            SCOPED_TRACE(want.name);
            // Methods are looked up by ordinal, so their rows may stand in any order, but an
            // ordinal past the end must not be used as an index.
            ASSERT_LT(want.ordinal, methods.size());
            const auto method = methods[want.ordinal];  // the compiler lists methods by ordinal
            EXPECT_EQ(str(method.getName()), want.name);
            EXPECT_EQ(method.getParamStructType(), want.params.id);
            EXPECT_EQ(method.getResultStructType(), want.results.id);
            // The set has to be new for each method: a struct left over from an earlier search
            // would answer false even if it holds a capability.
            std::set<std::uint64_t> seen;
            // The hint in the tables is checked against the compiled result type: pipelinable
            // requires a reachable capability, and no_pipelining requires that there is none.
            EXPECT_EQ(struct_can_hold_capability(method.getResultStructType(), seen), want.hint == Hint::pipelinable);
        }
    }
}

TEST_P(CompiledSchemaFile, EnumerationsHaveTheirEnumerants) {
    for (const auto& entry : entries()) {
        if (!entry.node || entry.node->kind != tormo::schema_test::Node::Kind::enumeration) continue;
        SCOPED_TRACE(entry.display_name);
        const auto enumerants = compiled_node(entry.ref).getEnum().getEnumerants();
        const auto& names = entry.node->enumerants;
        const auto& reg_names = entry.node->reg_names;
        ASSERT_EQ(enumerants.size(), names.size());
        for (unsigned ordinal = 0; ordinal < enumerants.size(); ++ordinal) {
            const auto enumerant = enumerants[ordinal];  // listed by ordinal, the wire value
            SCOPED_TRACE(names[ordinal]);
            EXPECT_EQ(str(enumerant.getName()), names[ordinal]);
            const auto annotations = enumerant.getAnnotations();
            // An enum without reg_names must have no annotations at all, so an annotation added to
            // an ordinary enum fails the test.
            if (reg_names.empty()) {
                EXPECT_EQ(annotations.size(), 0u);
                continue;
            }
            ASSERT_EQ(annotations.size(), 1u);
            EXPECT_EQ(annotations[0].getId(), reg_name_annotation);
            ASSERT_EQ(annotations[0].getValue().which(), capnp::schema::Value::TEXT);
            // at() throws if the table lists fewer register names than enumerants, which fails the
            // test instead of reading past the end.
            EXPECT_EQ(str(annotations[0].getValue().getText()), reg_names.at(ordinal));
        }
    }
}

// Covers the direction that TORMO_NODE cannot. The macro breaks the build when a listed node is
// not compiled; this test fails when a compiled node refers to one that no table lists.
TEST_P(CompiledSchemaFile, RefersToNoNodeBeyondTheTables) {
    for (const auto& entry : entries()) {
        SCOPED_TRACE(entry.display_name);
        const CompiledNode compiled = compiled_node(entry.ref);
        for (const std::uint64_t id : referenced_ids(compiled)) {
            EXPECT_TRUE(compiled_by_id().count(id)) << std::hex << "0x" << id;
        }
        for (auto nested : compiled.getNestedNodes()) {
            const auto found = compiled_by_id().find(nested.getId());
            // A missing node was already reported by the loop above, so only the names of known
            // ones are compared.
            if (found == compiled_by_id().end()) continue;
            EXPECT_EQ(str(found->second.getDisplayName()), entry.display_name + "." + str(nested.getName()));
        }
    }
}

// GoogleTest accepts only letters, digits and underscores here, so "bookmark.capnp" becomes
// "bookmark_capnp". The results must be unique, so two paths may not differ in punctuation alone.
std::string test_name(const testing::TestParamInfo<const SchemaFile*>& info) {
    std::string name;
    for (const char c : std::string(info.param->path)) name += std::isalnum(c) ? c : '_';
    return name;
}

// Runs each TEST_P once per file, so a failure names the file it belongs to. A table added to
// all_schema_files is picked up here without further change.
INSTANTIATE_TEST_SUITE_P(EachFile, CompiledSchemaFile, testing::ValuesIn(all_schema_files()), test_name);

}  // namespace
}  // namespace tormo::schema_test
