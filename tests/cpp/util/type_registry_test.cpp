/*
 * Checks the registry that each writer and reader keeps, which maps a type's hash code to a model
 * able to write, read and create that type. Class types enter it when a value of theirs is first
 * met, or ahead of time through register_types. The last test shows where the second way is
 * required: a derived object passed as its base.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "tests/cpp/util/wire_bytes.h"
#include "util/codec.h"

namespace tormo::test {
namespace {

struct Leaf {
    std::uint8_t value = 0;
    static auto wire(auto& self) { return std::tie(self.value); }
};
struct Branch {
    std::vector<Leaf> leaves;
    static auto wire(auto& self) { return std::tie(self.leaves); }
};

TEST(TypeRegistry, HoldsOneModelPerClassTypeAsItIsMet) {
    util::serializer_string out;
    EXPECT_EQ(out.registry().size(), 0u);
    // The empty list still writes its 8-byte count of zero.
    util::serialize(out, Branch{});
    // An empty list registers nothing for its elements.
    EXPECT_EQ(out.registry().size(), 1u);
    EXPECT_EQ(out.registry().find(typeid(Leaf).hash_code()), nullptr);
    // Two leaves here and one below add a single model for Leaf, beside the one for Branch.
    util::serialize(out, Branch{{{1}, {2}}});
    util::serialize(out, Leaf{3});
    EXPECT_EQ(out.registry().size(), 2u);
    ASSERT_NE(out.registry().find(typeid(Leaf).hash_code()), nullptr);
    EXPECT_EQ(out.registry().find(typeid(Leaf).hash_code())->hash_code(), typeid(Leaf).hash_code());
    // The zero count of the first Branch, then count 2 with leaves 1 and 2, then the lone leaf 3.
    EXPECT_EQ(dump(out.stream().str()), dump(Bytes().u64(0).u64(2).u8(1).u8(2).u8(3)));

    util::deserializer_string in(out.stream().str());
    Branch read;
    util::deserialize(in, read);
    // The first read meets the empty list and so no Leaf. This one brings in the second model.
    util::deserialize(in, read);
    EXPECT_EQ(in.registry().size(), 2u);
}

TEST(TypeRegistry, ModelsWriteReadAndCreateTheirType) {
    util::serializer_string out;
    out.register_types<Leaf>();
    const Leaf leaf{0x42};
    // Makes the pointer passed to invoke a pointer to the base util::serializer, not to the string
    // writer.
    util::serializer& writer = out;
    out.registry().find(typeid(Leaf).hash_code())->invoke(&writer, &leaf);
    EXPECT_EQ(dump(out.stream().str()), "42");

    util::deserializer_string in(hex("43"));
    in.register_types<Leaf>();
    auto* model = in.registry().find(typeid(Leaf).hash_code());
    ASSERT_NE(model, nullptr);
    // The created object is owned by this handle and reached through an untyped pointer, hence the
    // cast below.
    auto created = model->create();
    util::deserializer& reader = in;
    model->invoke(&reader, created.get());
    EXPECT_EQ(static_cast<Leaf*>(created.get())->value, 0x43);
}

// A polymorphic pair: written through the base, the value is handed to the model of
// its dynamic type once that is registered.
struct Shape {
    // The virtual destructor makes the type polymorphic, so typeid on a Shape reference gives the
    // dynamic type.
    std::uint8_t kind = 1;
    virtual ~Shape() = default;
    static auto wire(auto& self) { return std::tie(self.kind); }
};
struct Square : Shape {
    std::uint16_t side = 0x0203;
    // Base fields come first, so a Square is written as kind and then side.
    static auto wire(auto& self) { return std::tuple_cat(Shape::wire(self), std::tie(self.side)); }
};

TEST(TypeRegistry, DerivedValueWrittenThroughItsBaseNeedsItsOwnModel) {
    const Square square;
    const Shape& shape = square;
    util::serializer_string out;
    try {
        util::serialize(out, shape);
        ADD_FAILURE() << "an unregistered sub class was written";
    } catch (const util::serialize_error& e) {
        const std::string name = "tormo::test::(anonymous namespace)::Square";
        EXPECT_EQ(std::string(e.what()),
                  "Type " + name +
                      " is a sub class that has not been registered for serialization! Call 'to.template "
                      "register_types<" +
                      name + ">()' (where to is the serializer instance) prior serializing for proper registration.");
    }
    // The refusal comes before any byte is written, so the same writer can be used again below.
    EXPECT_EQ(out.stream().str(), "");

    out.register_types<Square>();
    util::serialize(out, shape);
    // The same call through the base now writes the whole Square: 01 for kind, then 0x0203 as 03
    // 02.
    EXPECT_EQ(dump(out.stream().str()), "01 03 02");
}

}  // namespace
}  // namespace tormo::test
