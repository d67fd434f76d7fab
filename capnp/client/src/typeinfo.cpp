#include "capnp/client/src/typeinfo.h"

#include <stdexcept>
#include <unordered_set>
#include <utility>

#include <capnp/any.h>

#include "capnp/client/src/typeinfo_impl.h"
#include "capnp/client/src/wait.h"
#include "capnp/client/src/wire.h"

namespace tormo::network::typeinfo {

namespace {

std::string raw(capnp::Data::Reader data) { return {reinterpret_cast<const char*>(data.begin()), data.size()}; }

// The descriptions and field lists of one answer already converted, by where they lie in it.
// A writer never points twice at one struct, but bytes can: a tree of a few kilobytes whose
// fields point at one type, level after level, would describe millions of types.
using Seen = std::unordered_set<const void*>;

void check_first_visit(gen::typeinfo::MaybeTypeDescription::Reader wire, Seen& seen) {
    const capnp::AnyStruct::Reader any(wire);
    // Without pointers it leads nowhere; an absent one reads as the same shared defaults.
    if (any.getPointerSection().size() == 0) return;
    if (!seen.insert(any.getDataSection().begin()).second) {
        throw MalformedAnswer("Malformed answer: a type description is reached twice");
    }
}

// The same for a list of fields, which two descriptions could share even when their fields
// lead nowhere further.
void check_first_visit(capnp::List<gen::typeinfo::MaybeField>::Reader fields, Seen& seen) {
    if (fields.size() == 0) return;
    // Known by its first element's data; elements without data are not told apart here.
    const auto data = capnp::AnyStruct::Reader(fields[0]).getDataSection();
    if (data.size() == 0) return;
    if (!seen.insert(data.begin()).second) {
        throw MalformedAnswer("Malformed answer: a list of fields is reached twice");
    }
}

MaybeTypeDescription unpack_description(gen::typeinfo::MaybeTypeDescription::Reader wire, std::size_t depth,
                                        Seen& seen);

MaybeField unpack_field(gen::typeinfo::MaybeField::Reader wire, std::size_t depth, Seen& seen) {
    MaybeField field;
    field.type = unpack_description(wire.getType(), depth, seen);
    field.name = raw(wire.getName());
    field.offset = wire.getOffset();
    field.bitfield_position = wire.getBitfieldPosition();
    field.bitfield_length = wire.getBitfieldLength();
    field.item_value = wire.getItemValue();
    return field;
}

// `depth` counts the levels of types above this one: a tree that only a reader without a
// nesting limit would pass must not exhaust the stack.
MaybeTypeDescription unpack_description(gen::typeinfo::MaybeTypeDescription::Reader wire, std::size_t depth,
                                        Seen& seen) {
    if (depth >= max_type_nesting) throw MalformedAnswer("Type description nested too deeply");
    check_first_visit(wire, seen);
    MaybeTypeDescription description;
    description.kind = wire.getTypeKind();
    description.size = wire.getSize();
    description.name = raw(wire.getName());
    description.mangled_name = raw(wire.getMangledName());
    const auto fields = wire.getFields();
    check_first_visit(fields, seen);
    description.fields = wire::convert_all<gen::typeinfo::MaybeField>(
        fields, [depth, &seen](auto field) { return unpack_field(field, depth + 1, seen); });
    description.error_msg = wire::text(wire.getErrorMsg());
    return description;
}

}  // namespace

bool operator==(const MaybeTypeDescription& left, const MaybeTypeDescription& right) {
    return left.kind == right.kind && left.size == right.size && left.name == right.name &&
           left.mangled_name == right.mangled_name && left.fields == right.fields && left.error_msg == right.error_msg;
}

bool operator==(const MaybeField& left, const MaybeField& right) {
    return left.type == right.type && left.name == right.name && left.offset == right.offset &&
           left.bitfield_position == right.bitfield_position && left.bitfield_length == right.bitfield_length &&
           left.item_value == right.item_value;
}

OpenTypeResult unpack(gen::typeinfo::OpenTypeResult::Reader wire) {
    return {wire.getKind(), wire::text(wire.getErrorMsg())};
}

MaybeTypeDescription unpack(gen::typeinfo::MaybeTypeDescription::Reader wire) {
    Seen seen;
    return unpack_description(wire, 0, seen);
}

MaybeField unpack(gen::typeinfo::MaybeField::Reader wire) {
    Seen seen;
    return unpack_field(wire, 1, seen);
}

// One record of what was reached for the whole list: entries that shared a part would each
// convert it again.
std::vector<MaybeTypeDescription> unpack(capnp::List<gen::typeinfo::MaybeTypeDescription>::Reader found) {
    Seen seen;
    return wire::convert_all<gen::typeinfo::MaybeTypeDescription>(
        found, [&seen](auto description) { return unpack_description(description, 0, seen); });
}

BinaryTypeRegistry::BinaryTypeRegistry(std::unique_ptr<impl::BinaryTypeRegistry> body) : impl_(std::move(body)) {}
BinaryTypeRegistry::BinaryTypeRegistry(BinaryTypeRegistry&& other) noexcept = default;
BinaryTypeRegistry& BinaryTypeRegistry::operator=(BinaryTypeRegistry&& other) noexcept = default;
BinaryTypeRegistry::~BinaryTypeRegistry() = default;

capnp::Response<gen::typeinfo::BinaryTypeRegistry::ParseTypesResults> BinaryTypeRegistry::parse_types(
    std::uint64_t timeout) const {
    auto& body = body_of(impl_);
    auto request = body.client().parseTypesRequest();
    request.setTimeout(timeout);
    return interruptible_wait(request.send(), body.wait_scope());
}

capnp::Response<gen::typeinfo::BinaryTypeRegistry::FindNamedResults> BinaryTypeRegistry::find_named(
    const std::string& name) const {
    auto& body = body_of(impl_);
    auto request = body.client().findNamedRequest();
    request.setName(wire::text_of(name));
    return interruptible_wait(request.send(), body.wait_scope());
}

capnp::Response<gen::typeinfo::BinaryTypeRegistry::ResolveResults> BinaryTypeRegistry::resolve(
    const std::string& name) const {
    auto& body = body_of(impl_);
    auto request = body.client().resolveRequest();
    request.setName(wire::text_of(name));
    return interruptible_wait(request.send(), body.wait_scope());
}

}  // namespace tormo::network::typeinfo
