#pragma once
// The server's parser of function prototypes: a translation unit in, the functions with
// their types, the unknown types and the diagnostics out.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <capnp/capability.h>

#include "prototypes.capnp.h"

namespace tormo::network::prototypes {

namespace extracted {

struct Type {
    std::string name;
    std::string canonical;
    std::uint64_t size = 0;

    friend bool operator==(const Type&, const Type&) = default;
};

struct Argument {
    std::string name;
    Type type;

    friend bool operator==(const Argument&, const Argument&) = default;
};

struct Function {
    std::string name;
    Type result;
    std::vector<Argument> arguments;

    friend bool operator==(const Function&, const Function&) = default;
};

struct ParsedTranslationUnit {
    std::vector<Function> functions;
    std::vector<std::string> unknown_types;
    std::vector<std::string> diagnostics;
};

}  // namespace extracted

namespace impl {
class Prototypes;
}

class Prototypes {
public:
    explicit Prototypes(std::unique_ptr<impl::Prototypes> body);
    Prototypes(Prototypes&& other) noexcept;
    Prototypes& operator=(Prototypes&& other) noexcept;
    ~Prototypes();

    // The answer unread. Waits directly: an RPC failure reaches the caller as the RPC
    // library's exception.
    capnp::Response<gen::Proto::ParseResults> parse(const std::string& translation_unit);

private:
    std::unique_ptr<impl::Prototypes> impl_;
};

// The parsed unit, converted whole before the answer is released. What the parser says of
// the text is data: unknown types and diagnostics come back, not exceptions.
extracted::ParsedTranslationUnit parse_translation_unit(Prototypes& prototypes, const std::string& translation_unit);

}  // namespace tormo::network::prototypes
