// The traversal budget of the messages a connection reads: an answer whose pointers all target
// one object, which would convert into far more values than it holds, is refused by the
// reader; the same answer with each pointer on an object of its own converts whole.
//
// The answers come from servers of this process over a two-party connection whose client side
// reads as a connection of the client does. They are written as a server that shares objects
// would write them: built whole, then their pointers aimed at the first element's object.

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <capnp/any.h>
#include <capnp/message.h>
#include <kj/exception.h>

#include <capnp/rpc-twoparty.h>
#include <capnp/rpc.h>

#include "capnp/client/src/answer_conversions.h"
#include "capnp/client/src/prototypes_client_impl.h"
#include "capnp/client/src/recycling_message_stream.h"
#include "capnp/client/src/typeinfo_impl.h"
#include "tests/cpp/network/local_server.h"
#include "typeinfo.capnp.h"

namespace tormo::network {
namespace {

using ::testing::HasSubstr;
using test::LocalServer;

// How many elements share one object, and how many values that object makes: shared, the
// answer makes their product, some 90 000 values, from a few thousand words.
constexpr unsigned int sharers = 300;
constexpr unsigned int shared_values = 300;
// The one text that every element of a list of texts shares.
constexpr std::size_t shared_text_bytes = 16 << 10;

// The pointer `index` of a struct: its pointer section follows its data section.
template <class Builder>
capnp::word* pointer_of(Builder object, unsigned int index) {
    const auto data = capnp::AnyStruct::Builder(kj::mv(object)).getDataSection();
    return reinterpret_cast<capnp::word*>(const_cast<kj::byte*>(data.end())) + index;
}

// Where a struct or list pointer (of one segment) points: its offset, in bits 2 to 31, counts
// words from the end of the pointer.
capnp::word* target_of(capnp::word* pointer) {
    std::uint64_t bits;
    std::memcpy(&bits, pointer, sizeof bits);
    return pointer + 1 + (static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)) >> 2);
}

// Aims the pointer at `from` where the one at `model` points, as the same kind of object.
void aim_alike(capnp::word* from, capnp::word* model) {
    std::uint64_t bits;
    std::memcpy(&bits, model, sizeof bits);
    const std::int64_t offset = target_of(model) - (from + 1);
    bits = (bits & 0xffffffff00000003u) | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(offset) << 2));
    std::memcpy(static_cast<void*>(from), &bits, sizeof bits);
}

// Room for every answer here in the first segment of its message: the pointers aimed stay in
// one segment.
constexpr capnp::MessageSize answer_room{1 << 16, 0};

void arguments_answer(gen::Proto::ParseResults::Builder results, bool shared) {
    auto functions = results.initFunctions(sharers);
    for (unsigned int i = 0; i < sharers; ++i) functions[i].setName("f" + std::to_string(i));
    auto arguments = functions[0].initArguments(shared_values);
    for (unsigned int i = 0; i < shared_values; ++i) {
        arguments[i].setName("a" + std::to_string(i));
        auto type = arguments[i].initType();
        type.setName("int");
        type.setCanonical("int");
        type.setSize(4);
    }
    if (!shared) return;
    constexpr unsigned int arguments_pointer = 2;
    for (unsigned int i = 1; i < sharers; ++i) {
        aim_alike(pointer_of(functions[i], arguments_pointer), pointer_of(functions[0], arguments_pointer));
    }
}

void texts_answer(gen::Proto::ParseResults::Builder results, bool shared) {
    auto texts = results.initDiagnostics(sharers);
    texts.set(0, std::string(shared_text_bytes, 'd'));
    for (unsigned int i = 1; i < sharers; ++i) texts.set(i, "");
    if (!shared) return;
    constexpr unsigned int diagnostics_pointer = 2;
    capnp::word* const pointers = target_of(pointer_of(results, diagnostics_pointer));
    for (unsigned int i = 1; i < sharers; ++i) aim_alike(pointers + i, pointers);
}

// Its translation unit names the answer: "arguments" or "texts", then "shared" or "fair".
class SharingPrototypes final : public gen::Proto::Server {
protected:
    kj::Promise<void> parse(ParseContext context) override {
        const std::string asked = context.getParams().getTranslationUnit();
        const bool shared = asked.ends_with(" shared");
        auto results = context.getResults(answer_room);
        asked.starts_with("arguments") ? arguments_answer(results, shared) : texts_answer(results, shared);
        return kj::READY_NOW;
    }
};

// The name searched for is "shared" or "fair".
class SharingRegistry final : public gen::typeinfo::BinaryTypeRegistry::Server {
protected:
    kj::Promise<void> findNamed(FindNamedContext context) override {
        const bool shared = context.getParams().getName() == "shared";
        auto found = context.getResults(answer_room).initResults(sharers);
        for (unsigned int i = 0; i < sharers; ++i)
            found[i].setTypeKind(gen::typeinfo::TypeDescriptionKind::STRUCT_KIND);
        auto fields = found[0].initFields(shared_values);
        for (unsigned int i = 0; i < shared_values; ++i) {
            const std::string name = "m" + std::to_string(i);
            fields[i].setName(kj::arrayPtr(reinterpret_cast<const kj::byte*>(name.data()), name.size()));
            fields[i].initType().setTypeKind(gen::typeinfo::TypeDescriptionKind::I32_KIND);
        }
        if (!shared) return kj::READY_NOW;
        constexpr unsigned int fields_pointer = 2;
        for (unsigned int i = 1; i < sharers; ++i) {
            aim_alike(pointer_of(found[i], fields_pointer), pointer_of(found[0], fields_pointer));
        }
        return kj::READY_NOW;
    }
};

// A capability of this process reached over a two-party connection whose client side reads
// its messages as the client's connections do: through a RecyclingMessageStream, under the
// connection's reader options.
class RpcPipe {
public:
    explicit RpcPipe(capnp::Capability::Client served) : server_rpc_(capnp::makeRpcServer(server_network_, served)) {}

    template <class Interface>
    typename Interface::Client bootstrap() {
        capnp::MallocMessageBuilder message(8);
        message.initRoot<capnp::rpc::twoparty::VatId>().setSide(capnp::rpc::twoparty::Side::SERVER);
        return client_rpc_.bootstrap(message.getRoot<capnp::rpc::twoparty::VatId>()).castAs<Interface>();
    }

private:
    kj::TwoWayPipe ends_ = kj::newTwoWayPipe();
    RecyclingMessageStream messages_{*ends_.ends[0]};
    capnp::TwoPartyVatNetwork client_network_{messages_, capnp::rpc::twoparty::Side::CLIENT, reader_options()};
    capnp::RpcSystem<capnp::rpc::twoparty::VatId> client_rpc_ = capnp::makeRpcClient(client_network_);
    capnp::TwoPartyVatNetwork server_network_{*ends_.ends[1], capnp::rpc::twoparty::Side::SERVER};
    capnp::RpcSystem<capnp::rpc::twoparty::VatId> server_rpc_;
};

// The feature objects of the client over those servers.
struct Served {
    LocalServer local;
    RpcPipe prototypes_pipe{kj::heap<SharingPrototypes>()};
    RpcPipe registry_pipe{kj::heap<SharingRegistry>()};
    prototypes::Prototypes prototypes{
        std::make_unique<prototypes::impl::Prototypes>(prototypes_pipe.bootstrap<gen::Proto>(), local.link())};
    typeinfo::BinaryTypeRegistry registry{std::make_unique<typeinfo::impl::BinaryTypeRegistry>(
        registry_pipe.bootstrap<gen::typeinfo::BinaryTypeRegistry>(), local.link())};
};

const char* sharing(bool shared) { return shared ? " shared" : " fair"; }

struct Answer {
    const char* name;
    // Asks for the answer, and converts it as the client does, giving how many values that made.
    std::size_t (*convert)(Served& served, bool shared);
};

void PrintTo(const Answer& answer, std::ostream* out) { *out << answer.name; }

const Answer answers[] = {
    {"PrototypesSharingOneArgumentList",
     [](Served& served, bool shared) {
         std::size_t values = 0;
         for (const auto& function :
              prototypes::parse_translation_unit(served.prototypes, std::string("arguments") + sharing(shared))
                  .functions) {
             values += function.arguments.size();
         }
         return values;
     }},
    {"TextsSharingOneText",
     [](Served& served, bool shared) {
         std::size_t bytes = 0;
         for (const auto& text :
              prototypes::parse_translation_unit(served.prototypes, std::string("texts") + sharing(shared))
                  .diagnostics) {
             bytes += text.size();
         }
         return bytes / shared_text_bytes;
     }},
    {"NamedTypesSharingOneFieldList",
     [](Served& served, bool shared) {
         std::size_t values = 0;
         for (const auto& description :
              typeinfo::unpack(served.registry.find_named(shared ? "shared" : "fair").getResults())) {
             values += description.fields.size();
         }
         return values;
     }},
};

class AnswerBudget : public ::testing::TestWithParam<Answer> {
protected:
    // Owned apart: the RPC systems' destructors may throw, a test's may not.
    std::unique_ptr<Served> owned_ = std::make_unique<Served>();
    Served& served_ = *owned_;
};

TEST_P(AnswerBudget, EachObjectOnceConvertsWhole) { EXPECT_GE(GetParam().convert(served_, false), 1u); }

// Refused whole, by the read budget or, for type descriptions, as soon as a shared part is
// reached again; the connection goes on.
TEST_P(AnswerBudget, ObjectsSharedByEveryElementAreRefused) {
    try {
        const std::size_t values = GetParam().convert(served_, true);
        ADD_FAILURE() << "converted into " << values << " values";
    } catch (const kj::Exception& refused) {
        EXPECT_THAT(refused.getDescription().cStr(), HasSubstr("Exceeded message traversal limit"));
    } catch (const std::runtime_error& refused) {
        EXPECT_THAT(refused.what(), HasSubstr("is reached twice"));
    }
    EXPECT_GE(GetParam().convert(served_, false), 1u);
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerBudget, ::testing::ValuesIn(answers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tormo::network
