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

constexpr std::uint64_t kRegNameAnnotation = 0xc576ea56294b1154;
constexpr std::uint16_t kNoDiscriminant = 0xffff;

CompiledNode compiledNode(const NodeRef& ref) {
  return capnp::readMessageUnchecked<capnp::schema::Node>(ref.compiled->encodedNode);
}

std::string str(capnp::Text::Reader text) { return {text.cStr(), text.size()}; }

// One node of the tables, flattened: the named ones, groups and the implicit parameter and
// result structs, each with the id that the derivation gives from the tables alone.
struct Entry {
  const SchemaFile* file;
  std::string displayName;
  NodeRef ref;
  std::uint64_t derivedId;
  std::uint64_t scopeId;  // the lexical parent, 0 for a method's implicit struct
  const tormo::schema_test::Node* node;  // null for a method's implicit struct
  const Layout* layout;                  // structs, groups and implicit structs
};

std::string parentName(const std::string& displayName) {
  const auto colon = displayName.find(':');
  const auto dot = displayName.rfind('.');
  return dot == std::string::npos || dot < colon ? std::string() : displayName.substr(0, dot);
}

std::string shortName(const std::string& displayName) {
  return displayName.substr(displayName.find_last_of(":.") + 1);
}

std::uint16_t groupIndex(const Layout& parent, std::uint64_t id) {
  for (std::size_t i = 0; i < parent.fields.size(); ++i) {
    const Place& place = parent.fields[i].place;
    if (place.section == Place::Section::group && place.groupId == id) {
      return static_cast<std::uint16_t>(i);
    }
  }
  throw std::logic_error("group without a member in its parent");
}

std::vector<Entry> flatten(const SchemaFile& file) {
  std::map<std::string, const tormo::schema_test::Node*> byName;
  for (const auto& node : file.nodes) byName[node.displayName] = &node;

  std::vector<Entry> entries;
  for (const auto& node : file.nodes) {
    const std::string parent = parentName(node.displayName);
    const auto* parentNode = parent.empty() ? nullptr : byName.at(parent);
    const std::uint64_t parentId = parentNode ? parentNode->ref.id : file.id;
    const std::uint64_t derived =
        node.kind == tormo::schema_test::Node::Kind::group
            ? groupId(parentId, groupIndex(parentNode->layout, node.ref.id))
            : namedNodeId(parentId, shortName(node.displayName));
    const bool isStruct = node.kind == tormo::schema_test::Node::Kind::structure ||
                          node.kind == tormo::schema_test::Node::Kind::group;
    entries.push_back(
        {&file, node.displayName, node.ref, derived, parentId, &node, isStruct ? &node.layout : nullptr});
    for (const auto& method : node.methods) {
      const std::string prefix = std::string(node.displayName) + "." + method.name;
      entries.push_back({&file, prefix + "$Params", method.params,
                         methodStructId(node.ref.id, method.ordinal, false), 0, nullptr,
                         &method.paramLayout});
      entries.push_back({&file, prefix + "$Results", method.results,
                         methodStructId(node.ref.id, method.ordinal, true), 0, nullptr,
                         &method.resultLayout});
    }
  }
  return entries;
}

// Every compiled node that the tables name, by id, across all nineteen files.
const std::map<std::uint64_t, CompiledNode>& compiledById() {
  static const auto index = [] {
    std::map<std::uint64_t, CompiledNode> byId;
    for (const auto* file : allSchemaFiles()) {
      for (const auto& entry : flatten(*file)) byId.emplace(entry.ref.id, compiledNode(entry.ref));
    }
    return byId;
  }();
  return index;
}

std::optional<std::uint32_t> dataWidth(Type::Reader type) {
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
bool canHoldCapability(Type::Reader type, std::set<std::uint64_t>& seen);

bool structCanHoldCapability(std::uint64_t id, std::set<std::uint64_t>& seen) {
  if (!seen.insert(id).second) return false;
  const auto found = compiledById().find(id);
  if (found == compiledById().end()) {
    ADD_FAILURE() << "struct " << std::hex << id << " is not in the tables";
    return false;
  }
  for (auto field : found->second.getStruct().getFields()) {
    if (field.isGroup() ? structCanHoldCapability(field.getGroup().getTypeId(), seen)
                        : canHoldCapability(field.getSlot().getType(), seen)) {
      return true;
    }
  }
  return false;
}

bool canHoldCapability(Type::Reader type, std::set<std::uint64_t>& seen) {
  switch (type.which()) {
    case Type::INTERFACE:
    case Type::ANY_POINTER: return true;
    case Type::STRUCT: return structCanHoldCapability(type.getStruct().getTypeId(), seen);
    case Type::LIST: return canHoldCapability(type.getList().getElementType(), seen);
    default: return false;
  }
}

// Ids that a compiled node refers to: nested declarations, groups, field types, method
// structs, superclasses and annotations on enumerants.
void collectReferencedIds(Type::Reader type, std::set<std::uint64_t>& ids) {
  switch (type.which()) {
    case Type::STRUCT: ids.insert(type.getStruct().getTypeId()); break;
    case Type::ENUM: ids.insert(type.getEnum().getTypeId()); break;
    case Type::INTERFACE: ids.insert(type.getInterface().getTypeId()); break;
    case Type::LIST: collectReferencedIds(type.getList().getElementType(), ids); break;
    default: break;
  }
}

std::set<std::uint64_t> referencedIds(CompiledNode node) {
  std::set<std::uint64_t> ids;
  for (auto nested : node.getNestedNodes()) ids.insert(nested.getId());
  switch (node.which()) {
    case Node::STRUCT:
      for (auto field : node.getStruct().getFields()) {
        if (field.isGroup()) {
          ids.insert(field.getGroup().getTypeId());
        } else {
          collectReferencedIds(field.getSlot().getType(), ids);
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

TEST(SchemaTables, CountTheNodesThatTheProtocolHas) {
  std::set<std::uint64_t> ids;
  std::size_t interfaces = 0, methods = 0, structs = 0, enums = 0, annotations = 0;
  std::size_t noPipelining = 0;
  for (const auto* file : allSchemaFiles()) {
    const auto entries = flatten(*file);
    EXPECT_EQ(entries.size(), file->nodeCount) << file->path;
    for (const auto& entry : entries) {
      EXPECT_TRUE(ids.insert(entry.ref.id).second) << entry.displayName;
      if (entry.layout) ++structs;
      if (!entry.node) continue;
      using Kind = tormo::schema_test::Node::Kind;
      if (entry.node->kind == Kind::interface) ++interfaces;
      if (entry.node->kind == Kind::enumeration) ++enums;
      if (entry.node->kind == Kind::annotation) ++annotations;
      methods += entry.node->methods.size();
      for (const auto& method : entry.node->methods) {
        if (method.hint == Hint::noPipelining) ++noPipelining;
      }
    }
  }
  EXPECT_EQ(allSchemaFiles().size(), 19u);
  EXPECT_EQ(ids.size(), 424u);
  EXPECT_EQ(interfaces, 35u);
  EXPECT_EQ(methods, 144u);
  EXPECT_EQ(structs, 369u);
  EXPECT_EQ(enums, 19u);
  EXPECT_EQ(annotations, 1u);
  EXPECT_EQ(noPipelining, 101u);
}

class CompiledSchemaFile : public testing::TestWithParam<const SchemaFile*> {
 protected:
  const std::vector<Entry>& entries() {
    if (entries_.empty()) entries_ = flatten(*GetParam());
    return entries_;
  }

 private:
  std::vector<Entry> entries_;
};

TEST_P(CompiledSchemaFile, NodeIdsFollowFromTheFileIdAndTheNames) {
  for (const auto& entry : entries()) {
    SCOPED_TRACE(entry.displayName);
    const CompiledNode compiled = compiledNode(entry.ref);
    EXPECT_EQ(entry.ref.compiled->id, entry.ref.id);
    EXPECT_EQ(compiled.getId(), entry.ref.id);
    EXPECT_EQ(str(compiled.getDisplayName()), entry.displayName);
    EXPECT_EQ(compiled.getScopeId(), entry.scopeId);
    if (entry.node && entry.node->writtenOutId) {
      // The server knows this node by an id that its name does not derive.
      EXPECT_NE(entry.derivedId, entry.ref.id);
    } else {
      EXPECT_EQ(entry.derivedId, entry.ref.id) << std::hex << entry.derivedId;
    }
  }
}

TEST_P(CompiledSchemaFile, NodesAreOfTheirKind) {
  using Kind = tormo::schema_test::Node::Kind;
  for (const auto& entry : entries()) {
    SCOPED_TRACE(entry.displayName);
    const CompiledNode compiled = compiledNode(entry.ref);
    const Kind kind = entry.node ? entry.node->kind : Kind::structure;
    switch (kind) {
      case Kind::structure:
      case Kind::group:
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

void expectPlace(capnp::schema::Field::Reader compiled, const Field& expected) {
  if (expected.place.section == Place::Section::group) {
    ASSERT_TRUE(compiled.isGroup());
    EXPECT_EQ(compiled.getGroup().getTypeId(), expected.place.groupId);
    return;
  }
  ASSERT_TRUE(compiled.isSlot());
  const auto slot = compiled.getSlot();
  const auto width = dataWidth(slot.getType());
  switch (expected.place.section) {
    case Place::Section::data:
      ASSERT_TRUE(width.has_value()) << "a pointer where data was expected";
      EXPECT_EQ(*width, expected.place.width);
      EXPECT_EQ(slot.getOffset() * *width, expected.place.first);
      break;
    case Place::Section::pointer:
      ASSERT_FALSE(width.has_value()) << "data where a pointer was expected";
      EXPECT_EQ(slot.getOffset(), expected.place.first);
      break;
    case Place::Section::none: EXPECT_EQ(slot.getType().which(), Type::VOID); break;
    case Place::Section::group: break;
  }
  EXPECT_EQ(slot.getHadExplicitDefault(), expected.explicitDefault.has_value());
  if (expected.explicitDefault) {
    ASSERT_EQ(slot.getDefaultValue().which(), capnp::schema::Value::UINT64);
    EXPECT_EQ(slot.getDefaultValue().getUint64(), *expected.explicitDefault);
  }
}

TEST_P(CompiledSchemaFile, StructsHaveTheirLayout) {
  for (const auto& entry : entries()) {
    if (!entry.layout) continue;
    SCOPED_TRACE(entry.displayName);
    const CompiledNode compiled = compiledNode(entry.ref);
    ASSERT_EQ(compiled.which(), Node::STRUCT);
    const auto layout = compiled.getStruct();
    const Layout& expected = *entry.layout;
    EXPECT_EQ(layout.getDataWordCount(), expected.dataWords);
    EXPECT_EQ(layout.getPointerCount(), expected.pointers);
    EXPECT_EQ(layout.getDiscriminantCount(), expected.tagged.members);
    if (expected.tagged.members > 0) {
      EXPECT_EQ(layout.getDiscriminantOffset() * 16, expected.tagged.tagBit);
    }
    const auto fields = layout.getFields();
    ASSERT_EQ(fields.size(), expected.fields.size());
    for (unsigned i = 0; i < fields.size(); ++i) {
      const auto field = fields[i];
      const Field& want = expected.fields[i];
      SCOPED_TRACE(want.name);
      EXPECT_EQ(str(field.getName()), want.name);
      EXPECT_EQ(field.getCodeOrder(), i);
      if (want.ordinal == kNoOrdinal) {
        EXPECT_TRUE(field.getOrdinal().isImplicit());
      } else {
        ASSERT_TRUE(field.getOrdinal().isExplicit());
        EXPECT_EQ(field.getOrdinal().getExplicit(), want.ordinal);
      }
      EXPECT_EQ(field.getDiscriminantValue(),
                want.tag == kNotInUnion ? kNoDiscriminant : static_cast<std::uint16_t>(want.tag));
      expectPlace(field, want);
    }
  }
}

TEST_P(CompiledSchemaFile, InterfacesHaveTheirMethodsAndSuperclasses) {
  for (const auto& entry : entries()) {
    if (!entry.node || entry.node->kind != tormo::schema_test::Node::Kind::interface) continue;
    SCOPED_TRACE(entry.displayName);
    const auto compiled = compiledNode(entry.ref).getInterface();

    std::vector<std::uint64_t> superclasses;
    for (auto superclass : compiled.getSuperclasses()) superclasses.push_back(superclass.getId());
    EXPECT_EQ(superclasses, entry.node->superclasses);

    const auto methods = compiled.getMethods();
    ASSERT_EQ(methods.size(), entry.node->methods.size());
    for (const auto& want : entry.node->methods) {
      SCOPED_TRACE(want.name);
      ASSERT_LT(want.ordinal, methods.size());
      const auto method = methods[want.ordinal];  // the compiler lists methods by ordinal
      EXPECT_EQ(str(method.getName()), want.name);
      EXPECT_EQ(method.getParamStructType(), want.params.id);
      EXPECT_EQ(method.getResultStructType(), want.results.id);
      std::set<std::uint64_t> seen;
      EXPECT_EQ(structCanHoldCapability(method.getResultStructType(), seen),
                want.hint == Hint::pipelinable);
    }
  }
}

TEST_P(CompiledSchemaFile, EnumerationsHaveTheirEnumerants) {
  for (const auto& entry : entries()) {
    if (!entry.node || entry.node->kind != tormo::schema_test::Node::Kind::enumeration) continue;
    SCOPED_TRACE(entry.displayName);
    const auto enumerants = compiledNode(entry.ref).getEnum().getEnumerants();
    const auto& names = entry.node->enumerants;
    const auto& regNames = entry.node->regNames;
    ASSERT_EQ(enumerants.size(), names.size());
    for (unsigned ordinal = 0; ordinal < enumerants.size(); ++ordinal) {
      const auto enumerant = enumerants[ordinal];  // listed by ordinal, the wire value
      SCOPED_TRACE(names[ordinal]);
      EXPECT_EQ(str(enumerant.getName()), names[ordinal]);
      const auto annotations = enumerant.getAnnotations();
      if (regNames.empty()) {
        EXPECT_EQ(annotations.size(), 0u);
        continue;
      }
      ASSERT_EQ(annotations.size(), 1u);
      EXPECT_EQ(annotations[0].getId(), kRegNameAnnotation);
      ASSERT_EQ(annotations[0].getValue().which(), capnp::schema::Value::TEXT);
      EXPECT_EQ(str(annotations[0].getValue().getText()), regNames.at(ordinal));
    }
  }
}

TEST_P(CompiledSchemaFile, RefersToNoNodeBeyondTheTables) {
  for (const auto& entry : entries()) {
    SCOPED_TRACE(entry.displayName);
    const CompiledNode compiled = compiledNode(entry.ref);
    for (const std::uint64_t id : referencedIds(compiled)) {
      EXPECT_TRUE(compiledById().count(id)) << std::hex << "0x" << id;
    }
    for (auto nested : compiled.getNestedNodes()) {
      const auto found = compiledById().find(nested.getId());
      if (found == compiledById().end()) continue;
      EXPECT_EQ(str(found->second.getDisplayName()), entry.displayName + "." + str(nested.getName()));
    }
  }
}

std::string testName(const testing::TestParamInfo<const SchemaFile*>& info) {
  std::string name;
  for (const char c : std::string(info.param->path)) name += std::isalnum(c) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EachFile, CompiledSchemaFile, testing::ValuesIn(allSchemaFiles()),
                         testName);

}  // namespace
}  // namespace tormo::schema_test
