#pragma once
// The type information of one binary: parse its debug information, find and resolve types
// by name. The registry hands its answers back whole; unpack() converts them into values.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <capnp/capability.h>

#include "typeinfo.capnp.h"

namespace tormo::network::typeinfo {

// The outcome of parsing a binary's types; the kind is stored as received.
struct OpenTypeResult {
    gen::typeinfo::OpenTypeResultKind kind{};
    std::string error_msg;
};

struct MaybeField;

// One described type: a tree of types through the fields' own types. Every member is
// converted whatever the kind, which is stored as received; names are raw bytes.
struct MaybeTypeDescription {
    gen::typeinfo::TypeDescriptionKind kind{};
    std::uint64_t size = 0;
    std::string name;
    std::string mangled_name;
    std::vector<MaybeField> fields;
    std::string error_msg;  // meaningful for errorKind
};

struct MaybeField {
    MaybeTypeDescription type;
    std::string name;
    std::uint64_t offset = 0;
    std::uint8_t bitfield_position = 0;
    std::uint8_t bitfield_length = 0;
    std::uint64_t item_value = 0;
};

// Member by member, down the whole tree.
bool operator==(const MaybeTypeDescription& left, const MaybeTypeDescription& right);
bool operator==(const MaybeField& left, const MaybeField& right);

// How many levels of types a description may nest. The connection's reader refuses answers
// nested deeper long before this; it bounds answers that reach the client by other ways.
inline constexpr std::size_t max_type_nesting = 64;

OpenTypeResult unpack(gen::typeinfo::OpenTypeResult::Reader wire);
// Throws std::runtime_error "Type description nested too deeply" past max_type_nesting
// levels; the reader's own nesting limit raises its kj::Exception first on a connection. One
// that reaches a description twice throws "Malformed answer: a type description is reached
// twice".
MaybeTypeDescription unpack(gen::typeinfo::MaybeTypeDescription::Reader wire);
MaybeField unpack(gen::typeinfo::MaybeField::Reader wire);
// The descriptions a search by name found, each a tree of its own.
std::vector<MaybeTypeDescription> unpack(capnp::List<gen::typeinfo::MaybeTypeDescription>::Reader found);

namespace impl {
class BinaryTypeRegistry;
}

// Every operation waits for its answer directly: an RPC failure (a null capability included)
// reaches the caller as the RPC library's exception.
class BinaryTypeRegistry {
public:
    explicit BinaryTypeRegistry(std::unique_ptr<impl::BinaryTypeRegistry> body);
    BinaryTypeRegistry(BinaryTypeRegistry&& other) noexcept;
    BinaryTypeRegistry& operator=(BinaryTypeRegistry&& other) noexcept;
    ~BinaryTypeRegistry();

    // `result`: the outcome of parsing within `timeout` milliseconds of the server's time.
    capnp::Response<gen::typeinfo::BinaryTypeRegistry::ParseTypesResults> parse_types(std::uint64_t timeout) const;
    // `results`: every type matching `name`.
    capnp::Response<gen::typeinfo::BinaryTypeRegistry::FindNamedResults> find_named(const std::string& name) const;
    // `result`: the type resolved from `name`.
    capnp::Response<gen::typeinfo::BinaryTypeRegistry::ResolveResults> resolve(const std::string& name) const;

private:
    std::unique_ptr<impl::BinaryTypeRegistry> impl_;
};

}  // namespace tormo::network::typeinfo
