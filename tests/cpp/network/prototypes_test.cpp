// Prototypes against the stand-in's parser of a small C-like text: functions with their
// types, typedefs, unknown types kept in order with their duplicates, diagnostics, empty
// input, the accessor; and answers with unset members.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <kj/exception.h>

#include "capnp/client/src/client.h"
#include "capnp/client/src/prototypes_client_impl.h"
#include "tests/cpp/network/local_server.h"
#include "tests/cpp/network/standin_feature.h"

namespace tormo::network {
namespace {

using prototypes::extracted::Argument;
using prototypes::extracted::Function;
using prototypes::extracted::Type;
using test::LocalServer;
using test::StandinProcess;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

// Text goes through parse() to parse_translation_unit on the fixture's feature and comes back as
// one unit of functions, unknown types and diagnostics, which the tests compare with literal
// values. The accessor test does without the fixture, since it needs servers started with special
// arguments and a client that never connects. The last test answers from a server inside this
// process, so that it can leave members of the answer unset.
class Prototypes : public test::StandinFeature<prototypes::Prototypes, &CapnpClient::prototypes> {
protected:
    prototypes::extracted::ParsedTranslationUnit parse(const std::string& text) {
        return prototypes::parse_translation_unit(*feature, text);
    }
};

TEST_F(Prototypes, FunctionsWithTheirTypes) {
    const auto unit = parse(
        "typedef unsigned long size_t;\n"
        "int parse_input(const char* text, size_t length);\n"
        "void report(int);\n"
        "widget* make(void);\n"
        "cannot be read;\n"
        "int frob(widget w, gadget* g, widget* v);\n");

    const Type int_type{"int", "int", 4};
    // A Type holds the name as written, the name it resolves to and a size: size_t comes back as
    // unsigned long with 8. A pointer has size 8 even when its target is unknown, while widget by
    // value has 0. The const of text is dropped, an unnamed parameter becomes arg0, and (void)
    // gives no arguments.
    EXPECT_THAT(
        unit.functions,
        ElementsAre(
            Function{"parse_input",
                     int_type,
                     {Argument{"text", {"char *", "char *", 8}}, Argument{"length", {"size_t", "unsigned long", 8}}}},
            Function{"report", {"void", "void", 0}, {Argument{"arg0", int_type}}},
            Function{"make", {"widget *", "widget *", 8}, {}},
            Function{"frob",
                     int_type,
                     {Argument{"w", {"widget", "widget", 0}}, Argument{"g", {"gadget *", "gadget *", 8}},
                      Argument{"v", {"widget *", "widget *", 8}}}}));
    // One entry for each use, under the name without its star: make's result gives the first
    // widget, then frob's w, g and v give widget, gadget, widget.
    EXPECT_THAT(unit.unknown_types, ElementsAre("widget", "widget", "gadget", "widget"));
    EXPECT_THAT(unit.diagnostics, ElementsAre("line 5: cannot read 'cannot be read'"));
}

TEST_F(Prototypes, EmptyTextGivesAnEmptyUnit) {
    // Requests from before this point must not count: the one expected below is the parse itself,
    // so empty text still goes to the server.
    server.clear_requests();
    const auto unit = parse("");
    EXPECT_THAT(unit.functions, IsEmpty());
    EXPECT_THAT(unit.unknown_types, IsEmpty());
    EXPECT_THAT(unit.diagnostics, IsEmpty());
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(PrototypesAccessor, AbsentFailingAndNotConnected) {
    {
        StandinProcess server({"--null", "prototypes"});
        EXPECT_FALSE(test::connected_to(server).prototypes().has_value());
    }
    {
        StandinProcess server({"--fail", "Proto.parse=parser is down"});
        auto client = test::connected_to(server);
        // The rule fails Proto.parse and not the accessor, so a parser is obtained here and the
        // failure shows only at the call below.
        auto parser = *client.prototypes();
        try {
            prototypes::parse_translation_unit(parser, "int f(void);");
            FAIL() << "no failure";
        } catch (const kj::Exception& failure) {
            EXPECT_EQ(std::string(failure.getDescription().cStr()), "remote exception: std::exception: parser is down");
        }
    }
    // Without a connection the accessor throws, whereas a server lacking the service gives an
    // empty optional.
    CapnpClient not_connected;
    EXPECT_THAT([&] { not_connected.prototypes(); },
                ThrowsMessage<std::runtime_error>("Attempt to get prototypes service on disconnected client"));
}

// A parser of this process that answers one function whose result and argument type are unset.
class UnsetParser final : public gen::Proto::Server {
protected:
    kj::Promise<void> parse(ParseContext context) override {
        // Cap'n Proto reads an unset struct member as its defaults, so only the two names carry
        // data.
        auto function = context.getResults().initFunctions(1)[0];
        function.setName("f");
        function.initArguments(1)[0].setName("a");
        return kj::READY_NOW;
    }
};

TEST(PrototypesAnswers, UnsetMembersReadAsEmpty) {
    LocalServer local;
    auto parser = local.serve<prototypes::Prototypes, prototypes::impl::Prototypes>(kj::heap<UnsetParser>());
    const auto unit = prototypes::parse_translation_unit(parser, "anything");
    EXPECT_THAT(unit.functions, ElementsAre(Function{"f", Type{}, {Argument{"a", Type{}}}}));
    EXPECT_THAT(unit.unknown_types, IsEmpty());

    // Equality goes down to the size of one argument's type.
    Function other = unit.functions[0];
    other.arguments[0].type.size = 1;
    EXPECT_FALSE(other == unit.functions[0]);
}

}  // namespace
}  // namespace tormo::network
