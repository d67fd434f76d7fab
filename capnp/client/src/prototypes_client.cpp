/*
 * Sends the text of a translation unit to the server for parsing and converts the answer into
 * extracted types. Prototypes::parse waits for the raw response, and unpack_translation_unit
 * builds the functions, unknown types and diagnostics from it. parse_translation_unit chains the
 * two for callers that want no wire types.
 */
#include "capnp/client/src/prototypes_client.h"

#include <utility>

#include "capnp/client/src/answer_conversions.h"
#include "capnp/client/src/prototypes_client_impl.h"
#include "capnp/client/src/wait.h"
#include "capnp/client/src/wire.h"

namespace tormo::network::prototypes {

namespace {

using extracted::Argument;
using extracted::Function;
using extracted::Type;

// The braces fill the members by position, here and in the two converters below, so reordering the
// fields of the extracted structs would misplace values, silently where the types agree, as with
// name and canonical.
Type unpack_type(gen::Proto::Type::Reader wire) {
    return {wire::text(wire.getName()), wire::text(wire.getCanonical()), wire.getSize()};
}

Argument unpack_argument(gen::Proto::Argument::Reader wire) {
    return {wire::text(wire.getName()), unpack_type(wire.getType())};
}

Function unpack_function(gen::Proto::Function::Reader wire) {
    return {wire::text(wire.getName()), unpack_type(wire.getResult()),
            wire::convert_all<gen::Proto::Argument>(wire.getArguments(), unpack_argument)};
}

// A text costs its pointer's word at least, charged to the budget with the list.
void unpack_text_list(capnp::List<capnp::Text>::Reader texts, std::vector<std::string>& into) {
    // Appends to what the vector already holds, hence the sum: 2 entries and 3 texts reserve room
    // for 5.
    into.reserve(into.size() + texts.size());
    for (const auto text : texts) into.push_back(wire::text(text));
}

}  // namespace

extracted::ParsedTranslationUnit unpack_translation_unit(gen::Proto::ParseResults::Reader answer) {
    extracted::ParsedTranslationUnit unit;
    unit.functions = wire::convert_all<gen::Proto::Function>(answer.getFunctions(), unpack_function);
    unpack_text_list(answer.getUnknownTypes(), unit.unknown_types);
    unpack_text_list(answer.getDiagnostics(), unit.diagnostics);
    return unit;
}

Prototypes::Prototypes(std::unique_ptr<impl::Prototypes> body) : impl_(std::move(body)) {}
Prototypes::Prototypes(Prototypes&& other) noexcept = default;
Prototypes& Prototypes::operator=(Prototypes&& other) noexcept = default;
Prototypes::~Prototypes() = default;

capnp::Response<gen::Proto::ParseResults> Prototypes::parse(const std::string& translation_unit) {
    auto& body = body_of(impl_);
    auto request = body.client().parseRequest();
    request.setTranslationUnit(wire::text_of(translation_unit));
    return interruptible_wait(request.send(), body.wait_scope());
}

extracted::ParsedTranslationUnit parse_translation_unit(Prototypes& prototypes, const std::string& translation_unit) {
    // The response converts to the reader the unpacker takes and lives until the call returns; the
    // unit keeps strings of its own.
    return unpack_translation_unit(prototypes.parse(translation_unit));
}

}  // namespace tormo::network::prototypes
