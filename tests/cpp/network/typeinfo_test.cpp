// Type information against the stand-in: parsing outcomes, types found and resolved and
// compared deeply with the recording's, names with zero bytes, and descriptions at and past
// the reader's nesting limit; conversions and equality.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <capnp/any.h>
#include <capnp/message.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <kj/exception.h>

#include "capnp/client/src/client.h"
#include "capnp/client/src/typeinfo_impl.h"
#include "tests/cpp/network/local_server.h"
#include "tests/cpp/network/standin_feature.h"

namespace tormo::network {
namespace {

using test::LocalServer;
using typeinfo::MaybeField;
using typeinfo::MaybeTypeDescription;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using Kind = gen::typeinfo::TypeDescriptionKind;
using OpenKind = gen::typeinfo::OpenTypeResultKind;

using namespace std::string_literals;

// The mangled name comes last here so that most calls can leave it out, though the structure has
// it before the fields. The error text is always empty: answers with an error are checked member
// by member.
MaybeTypeDescription type(Kind kind, std::uint64_t size, std::string name, std::vector<MaybeField> fields = {},
                          std::string mangled = "") {
    return {kind, size, std::move(name), std::move(mangled), std::move(fields), ""};
}

// The defaults fit a plain member at offset 0. Bit fields add a position and a length, and
// enumerators use the item value alone.
MaybeField field(MaybeTypeDescription of, std::string name, std::uint64_t offset = 0, std::uint8_t position = 0,
                 std::uint8_t length = 0, std::uint64_t item = 0) {
    return {std::move(of), std::move(name), offset, position, length, item};
}

// What the recording describes for /usr/bin/demo.
const MaybeTypeDescription int_type = type(Kind::I32_KIND, 4, "int");
// Uses int_type, so it must stay below it: constants of one file are initialised from top to
// bottom. Two 4-byte members at offsets 0 and 4 make the size 8.
const MaybeTypeDescription point =
    type(Kind::STRUCT_KIND, 8, "struct point", {field(int_type, "x"), field(int_type, "y", 4)}, "5point");
// An 8-byte pointer and two 8-byte points at offsets 8 and 16 make 24. A pointer describes its
// target as one field without a name. The last member repeats the point without a mangled name, so
// it cannot reuse the constant. The s suffix keeps the characters after a zero byte, where a plain
// literal would end.
const MaybeTypeDescription config =
    type(Kind::STRUCT_KIND, 24, "struct config",
         {field(type(Kind::POINTER_KIND, 8, "char *", {field(type(Kind::I8_KIND, 1, "char"), "")}), "path"),
          field(point, "origin", 8),
          field(type(Kind::STRUCT_KIND, 8, "struct point", {field(int_type, "x"), field(int_type, "y", 4)}),
                "end\0point"s, 16)},
         "6config\0v1"s);

// Builds from the inside out: nest(2) is "struct nest2" holding "struct nest1" holding "struct
// nest0", which holds an int. Each level adds one field and the size stays 4.
MaybeTypeDescription nest(int depth) {
    auto description = type(Kind::STRUCT_KIND, 4, "struct nest0", {field(int_type, "value")});
    for (int level = 1; level <= depth; ++level) {
        description = type(Kind::STRUCT_KIND, 4, "struct nest" + std::to_string(level), {field(description, "inner")});
    }
    return description;
}

class TypeRegistry : public test::StandinFeature<ossi::Ossi, &CapnpClient::ossi> {
protected:
    // Parsing is not requested here. One test asks for it explicitly; the others resolve types
    // straight away.
    typeinfo::BinaryTypeRegistry registry(const std::string& path) { return feature->binary(path).type_registry(); }
};

TEST_F(TypeRegistry, ParsingOutcomesAreData) {
    struct Case {
        const char* binary;
        std::uint64_t timeout;
        OpenKind kind;
        const char* error;
    };
    // The order of the two vmlinux cases matters: a parse that ran out of its 100 ms must not keep
    // a later one with 5000 ms from succeeding.
    const std::vector<Case> cases{
        {"/usr/bin/demo", 1, OpenKind::OK, ""},
        {"/usr/lib/libc.so.6", 1000, OpenKind::COULD_NOT_OPEN_FILE, "No debug file for /usr/lib/libc.so.6"},
        {"/boot/vmlinux", 100, OpenKind::TIMEOUT, "Parsing /boot/vmlinux takes longer than 100 ms"},
        {"/boot/vmlinux", 5000, OpenKind::OK, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binary);
        // A failed parse is an ordinary answer with a kind and a message, so nothing is thrown
        // here.
        const auto outcome = typeinfo::unpack(registry(c.binary).parse_types(c.timeout).getResult());
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.error_msg, c.error);
    }
}

TEST_F(TypeRegistry, TypesFoundAndResolvedCompareDeeply) {
    const auto demo = registry("/usr/bin/demo");
    const auto resolved = typeinfo::unpack(demo.resolve("struct config").getResult());
    EXPECT_EQ(resolved, config);
    // Three letters, the zero byte and five letters. The number guards against a name cut at the
    // zero byte on both sides, which would still compare equal.
    EXPECT_EQ(resolved.fields[2].name.size(), 9u);
    EXPECT_EQ(resolved.mangled_name, "6config\0v1"s);

    // Both bit fields share the 4-byte unit at offset 0: "ready" is bit 0 and "mode" is bits 1 to
    // 3.
    EXPECT_EQ(typeinfo::unpack(demo.resolve("struct flags").getResult()),
              type(Kind::STRUCT_KIND, 4, "struct flags",
                   {field(type(Kind::U32_KIND, 4, "unsigned int"), "ready", 0, 0, 1),
                    field(type(Kind::U32_KIND, 4, "unsigned int"), "mode", 0, 1, 3)}));
    const auto color = typeinfo::unpack(demo.resolve("enum color").getResult());
    ASSERT_EQ(color.fields.size(), 3u);
    // An enumerator has no type of its own, so its type is the empty description and its number
    // sits in the item value.
    EXPECT_EQ(color.fields[2], field(type(Kind::NONE_KIND, 0, ""), "BLUE", 0, 0, 0, 2));

    // An unknown name also gives data: a description of the error kind with the message in it.
    const auto missing = typeinfo::unpack(demo.resolve("struct missing").getResult());
    EXPECT_EQ(missing.kind, Kind::ERROR_KIND);
    EXPECT_EQ(missing.error_msg, "No type named struct missing");

    // The search takes the bare name, whereas resolve takes it with "struct" in front. It gives a
    // list, which is empty when nothing matches.
    const auto found = demo.find_named("point");
    ASSERT_EQ(found.getResults().size(), 1u);
    EXPECT_EQ(typeinfo::unpack(found.getResults()[0]), point);
    EXPECT_EQ(demo.find_named("nothing").getResults().size(), 0u);
}

// Every level of types costs the message two levels of nesting, and the RPC envelope some
// more: the reader's 64 levels hold some twenty levels of types. Past them it refuses the
// tree with its own exception; up to them the whole tree is read.
TEST_F(TypeRegistry, DescriptionsAtAndPastTheReadersNestingLimit) {
    const auto demo = registry("/usr/bin/demo");
    std::optional<int> deepest;
    // Stops at the first refusal. Reaching 40 without one leaves deepest empty, and the assertion
    // after the loop reports it.
    for (int depth = 0; depth <= 40 && !deepest; ++depth) {
        // Kept outside the try block: the limit applies while the answer is walked, so an
        // exception from the request itself must fail the test.
        const auto answer = demo.resolve("struct nest" + std::to_string(depth));
        try {
            EXPECT_EQ(typeinfo::unpack(answer.getResult()), nest(depth));
        } catch (const kj::Exception& failure) {
            EXPECT_THAT(failure.getDescription().cStr(), HasSubstr("too deeply-nested"));
            // The last depth that was read whole and compared equal.
            deepest = depth - 1;
        }
    }
    ASSERT_TRUE(deepest.has_value()) << "no limit met";
    // A lower bound, not an exact figure, since the envelope around the types takes its share of
    // the levels.
    EXPECT_GE(*deepest, 16);
}

// A registry of this process: its answers reach the client with no reader limit in the way.
class DeepRegistry final : public gen::typeinfo::BinaryTypeRegistry::Server {
public:
    explicit DeepRegistry(int depth) : depth_(depth) {}

protected:
    kj::Promise<void> resolve(ResolveContext context) override {
        auto level = context.getResults().initResult();
        // Goes down one field at a time in a loop, so even 100000 levels need no recursion on this
        // side. A depth of d gives d + 1 descriptions, the outermost included, and the innermost
        // has no fields.
        for (int i = 0; i < depth_; ++i) level = level.initFields(1)[0].initType();
        return kj::READY_NOW;
    }

private:
    int depth_;
};

TEST(TypeDescriptions, TheClientsOwnBoundStopsAnyDepth) {
    LocalServer local;
    // The first depth makes exactly max_type_nesting descriptions, the most that is accepted. The
    // second is deep enough to exhaust the stack of an unpacking that recursed without a bound.
    for (const int depth : {static_cast<int>(typeinfo::max_type_nesting) - 1, 100000}) {
        SCOPED_TRACE(depth);
        const auto registry = local.serve<typeinfo::BinaryTypeRegistry, typeinfo::impl::BinaryTypeRegistry>(
            kj::heap<DeepRegistry>(depth));
        const auto answer = registry.resolve("deep");
        if (depth < static_cast<int>(typeinfo::max_type_nesting)) {
            EXPECT_EQ(typeinfo::unpack(answer.getResult()).fields.size(), 1u);
        } else {
            EXPECT_THAT([&] { typeinfo::unpack(answer.getResult()); },
                        ThrowsMessage<std::runtime_error>("Type description nested too deeply"));
        }
    }
}

TEST(TypeDescriptions, ConversionsAndEquality) {
    capnp::MallocMessageBuilder message;
    auto wire = message.initRoot<gen::typeinfo::MaybeTypeDescription>();
    // A kind is carried over by its number: 40 arrives as 40 and is not refused, unlike an
    // unsupported mode of a transition.
    wire.setTypeKind(static_cast<Kind>(40));
    wire.initFields(1)[0].setItemValue(3);  // its type unset
    const auto unpacked = typeinfo::unpack(wire.asReader());
    EXPECT_EQ(static_cast<std::uint16_t>(unpacked.kind), 40u);
    ASSERT_EQ(unpacked.fields.size(), 1u);
    EXPECT_EQ(unpacked.fields[0].type, MaybeTypeDescription{});
    EXPECT_EQ(unpacked.fields[0].type.kind, Kind::NONE_KIND);

    auto copy = config;
    EXPECT_EQ(copy, config);
    // The change is two levels down, so an equality that compared only the outer fields would miss
    // it.
    copy.fields[1].type.fields[1].item_value = 1;
    EXPECT_FALSE(copy == config);
}

// Points the type of `field` at `target`, as only bytes written by hand can: no writer points
// twice at one struct.
void point_type_at(gen::typeinfo::MaybeField::Builder field, gen::typeinfo::MaybeTypeDescription::Reader target) {
    const capnp::AnyStruct::Reader to(target);
    // A struct's pointers follow directly after its data, so the end of the data section is the
    // first pointer, the field's type.
    kj::byte* pointer = capnp::AnyStruct::Builder(kj::mv(field)).getDataSection().end();
    // Cap'n Proto counts the offset in words from the end of the pointer itself. This works only
    // within one segment, which a message as small as this one does not outgrow.
    const auto offset = (to.getDataSection().begin() - (pointer + sizeof(capnp::word))) /
                        static_cast<std::ptrdiff_t>(sizeof(capnp::word));
    // The low two bits are 0 for a struct pointer, followed by 30 bits of offset, 16 bits of data
    // words and 16 bits of pointer count. An offset of 3 gives 12 in the lower half.
    const std::uint64_t struct_pointer = static_cast<std::uint32_t>(offset << 2) |
                                         std::uint64_t{to.getDataSection().size() / sizeof(capnp::word)} << 32 |
                                         std::uint64_t{to.getPointerSection().size()} << 48;
    std::memcpy(pointer, &struct_pointer, sizeof(struct_pointer));
}

// Fields that share their type, level after level, would make a few kilobytes describe more
// types than memory holds; fields whose types are absent share only defaults.
TEST(TypeDescriptions, ADescriptionReachedTwiceIsRefused) {
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "types shared" : "types absent");
        capnp::MallocMessageBuilder message;
        auto top = message.initRoot<gen::typeinfo::MaybeTypeDescription>();
        // Builders are handles into the message: level moves down while top stays at the root.
        auto level = top;
        for (int depth = 0; depth < 3; ++depth) {
            auto fields = level.initFields(2);
            // The next level hangs below the first field. When shared, the second field points to
            // it too, so three rounds give 2 * 2 * 2 = 8 ways to the bottom from only three
            // structs.
            level = fields[0].initType();
            level.setSize(depth);
            if (shared) point_type_at(fields[1], level.asReader());
        }
        if (shared) {
            EXPECT_THAT([&] { typeinfo::unpack(top.asReader()); },
                        ThrowsMessage<std::runtime_error>("Malformed answer: a type description is reached twice"));
        } else {
            // The second field of each level has no type at all. Such fields all read as the same
            // default, which must not count as a description reached twice.
            EXPECT_EQ(typeinfo::unpack(top.asReader()).fields.size(), 2u);
        }
    }
}

}  // namespace
}  // namespace tormo::network
