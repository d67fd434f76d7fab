// The traversal budget of the messages a connection reads: an answer whose pointers all target
// one object, which would convert into far more values than it holds, is refused by the
// reader once it reads as more than four times its own size; below that, and with each
// pointer on an object of its own, it converts whole.
//
// The answers come from servers of this process over a two-party connection whose client side
// reads as a connection of the client does. They are written as a server that shares objects
// would write them: built whole, then their pointers aimed at the first element's object.

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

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

// How many elements an answer holds, and how many values the first one's object makes: when
// every element shares that object, the answer makes their product, some 300 000 values,
// from some ten thousand words.
constexpr unsigned int elements = 300;
constexpr unsigned int shared_values = 1000;
// The one text that every element of a list of texts shares.
constexpr std::size_t shared_text_bytes = 16 << 10;

// An answer of `elements` elements, the first `sharers` of which read the first one's object;
// the others have nothing of their own. The object takes most of the answer's words, so that
// the answer reads as about `sharers` times its size.
struct Shape {
    unsigned int elements;
    unsigned int sharers;
};

constexpr Shape fair{elements, 1};
constexpr Shape shared{elements, elements};

// The name of an answer of that shape, which the servers below read back.
std::string asked(const std::string& kind, Shape shape) {
    return kind + " " + std::to_string(shape.elements) + " " + std::to_string(shape.sharers);
}

Shape shape_asked(const std::string& name, std::string& kind) {
    Shape shape{};
    std::istringstream(name) >> kind >> shape.elements >> shape.sharers;
    return shape;
}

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

void arguments_answer(gen::Proto::ParseResults::Builder results, Shape shape) {
    auto functions = results.initFunctions(shape.elements);
    for (unsigned int i = 0; i < shape.elements; ++i) functions[i].setName("f" + std::to_string(i));
    auto arguments = functions[0].initArguments(shared_values);
    for (unsigned int i = 0; i < shared_values; ++i) {
        arguments[i].setName("a" + std::to_string(i));
        auto type = arguments[i].initType();
        type.setName("int");
        type.setCanonical("int");
        type.setSize(4);
    }
    constexpr unsigned int arguments_pointer = 2;
    for (unsigned int i = 1; i < shape.sharers; ++i) {
        aim_alike(pointer_of(functions[i], arguments_pointer), pointer_of(functions[0], arguments_pointer));
    }
}

void texts_answer(gen::Proto::ParseResults::Builder results, Shape shape) {
    auto texts = results.initDiagnostics(shape.elements);
    texts.set(0, std::string(shared_text_bytes, 'd'));
    for (unsigned int i = 1; i < shape.elements; ++i) texts.set(i, "");
    constexpr unsigned int diagnostics_pointer = 2;
    capnp::word* const pointers = target_of(pointer_of(results, diagnostics_pointer));
    for (unsigned int i = 1; i < shape.sharers; ++i) aim_alike(pointers + i, pointers);
}

// Its translation unit names the answer: "arguments" or "texts", then its shape.
class SharingPrototypes final : public gen::Proto::Server {
protected:
    kj::Promise<void> parse(ParseContext context) override {
        std::string kind;
        const Shape shape = shape_asked(context.getParams().getTranslationUnit(), kind);
        auto results = context.getResults(answer_room);
        kind == "arguments" ? arguments_answer(results, shape) : texts_answer(results, shape);
        return kj::READY_NOW;
    }
};

// The name searched for is "types", then the answer's shape.
class SharingRegistry final : public gen::typeinfo::BinaryTypeRegistry::Server {
protected:
    kj::Promise<void> findNamed(FindNamedContext context) override {
        std::string kind;
        const Shape shape = shape_asked(context.getParams().getName(), kind);
        auto found = context.getResults(answer_room).initResults(shape.elements);
        for (unsigned int i = 0; i < shape.elements; ++i)
            found[i].setTypeKind(gen::typeinfo::TypeDescriptionKind::STRUCT_KIND);
        auto fields = found[0].initFields(shared_values);
        for (unsigned int i = 0; i < shared_values; ++i) {
            const std::string name = "m" + std::to_string(i);
            fields[i].setName(kj::arrayPtr(reinterpret_cast<const kj::byte*>(name.data()), name.size()));
            fields[i].initType().setTypeKind(gen::typeinfo::TypeDescriptionKind::I32_KIND);
        }
        constexpr unsigned int fields_pointer = 2;
        for (unsigned int i = 1; i < shape.sharers; ++i) {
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

struct Answer {
    const char* name;
    // Asks for the answer of that shape, and converts it as the client does, giving how many
    // values that made: values_per_sharer for each sharer.
    std::size_t (*convert)(Served& served, Shape shape);
    std::size_t values_per_sharer;
};

void PrintTo(const Answer& answer, std::ostream* out) { *out << answer.name; }

const Answer arguments{
    "PrototypesSharingOneArgumentList",
    [](Served& served, Shape shape) {
        std::size_t values = 0;
        for (const auto& function :
             prototypes::parse_translation_unit(served.prototypes, asked("arguments", shape)).functions) {
            values += function.arguments.size();
        }
        return values;
    },
    shared_values};

const Answer texts{"TextsSharingOneText",
                   [](Served& served, Shape shape) {
                       std::size_t bytes = 0;
                       for (const auto& text :
                            prototypes::parse_translation_unit(served.prototypes, asked("texts", shape)).diagnostics) {
                           bytes += text.size();
                       }
                       return bytes / shared_text_bytes;
                   },
                   1};

const Answer named_types{"NamedTypesSharingOneFieldList",
                         [](Served& served, Shape shape) {
                             std::size_t values = 0;
                             for (const auto& description :
                                  typeinfo::unpack(served.registry.find_named(asked("types", shape)).getResults())) {
                                 values += description.fields.size();
                             }
                             return values;
                         },
                         shared_values};

class AnswerBudget : public ::testing::TestWithParam<Answer> {
protected:
    // Owned apart: the RPC systems' destructors may throw, a test's may not.
    std::unique_ptr<Served> owned_ = std::make_unique<Served>();
    Served& served_ = *owned_;
};

TEST_P(AnswerBudget, EachObjectOnceConvertsWhole) {
    EXPECT_EQ(GetParam().convert(served_, fair), GetParam().values_per_sharer);
}

// Refused whole, by the read budget or, for type descriptions, as soon as a shared part is
// reached again; the connection goes on.
TEST_P(AnswerBudget, ObjectsSharedByEveryElementAreRefused) {
    try {
        const std::size_t values = GetParam().convert(served_, shared);
        ADD_FAILURE() << "converted into " << values << " values";
    } catch (const kj::Exception& refused) {
        EXPECT_THAT(refused.getDescription().cStr(), HasSubstr("Exceeded message traversal limit"));
    } catch (const std::runtime_error& refused) {
        EXPECT_THAT(refused.what(), HasSubstr("is reached twice"));
    }
    EXPECT_EQ(GetParam().convert(served_, fair), GetParam().values_per_sharer);
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerBudget, ::testing::Values(arguments, texts, named_types),
                         [](const auto& info) { return std::string(info.param.name); });

// The budget's factor: an answer that reads as up to three times its size converts whole, every
// value delivered; from five times to some hundred and fifty times, it is refused. Type
// descriptions refuse any shared part before the budget counts.
struct Sharing {
    const Answer* answer;
    unsigned int sharers;
};

void PrintTo(const Sharing& sharing, std::ostream* out) { *out << sharing.answer->name << sharing.sharers; }

class BudgetFactor : public ::testing::TestWithParam<Sharing> {
protected:
    std::unique_ptr<Served> owned_ = std::make_unique<Served>();
    Served& served_ = *owned_;
};

TEST_P(BudgetFactor, AnswersWithinFourTimesTheirSizeConvertWholeAndLargerOnesAreRefused) {
    const auto [answer, sharers] = GetParam();
    const Shape shape{sharers, sharers};
    if (sharers <= 3) {
        EXPECT_EQ(answer->convert(served_, shape), sharers * answer->values_per_sharer);
        return;
    }
    try {
        const std::size_t values = answer->convert(served_, shape);
        ADD_FAILURE() << "converted into " << values << " values";
    } catch (const kj::Exception& refused) {
        EXPECT_THAT(refused.getDescription().cStr(), HasSubstr("Exceeded message traversal limit"));
    }
}

std::vector<Sharing> sharings() {
    std::vector<Sharing> all;
    for (const Answer* answer : {&arguments, &texts}) {
        for (const unsigned int sharers : {1u, 2u, 3u, 5u, 8u, 20u, 64u, 180u}) all.push_back({answer, sharers});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Sharers, BudgetFactor, ::testing::ValuesIn(sharings()), [](const auto& info) {
    return std::string(info.param.answer->name) + "_" + std::to_string(info.param.sharers);
});

}  // namespace
}  // namespace tormo::network
