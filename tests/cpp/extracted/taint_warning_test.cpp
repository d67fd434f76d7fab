/*
 * Checks how a 16-bit warning code is packed from an error kind and value, decoded back, turned
 * into text and compared. With bit 15 clear the code is a lifting error; with it set, bits 13 and
 * 14 select forward (0x8000), backward (0xA000) or an unknown kind, and the low 13 bits hold the
 * value. Construction and comparison accept any code, and refusals come from the decoding methods.
 * One table runs codes from each family through all the decoders, using two helpers that turn
 * results and exceptions into comparable text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "extracted/taint_warning.h"

namespace tormo::test {
namespace {

using tormo::taint::AnalysisInformation;
using tormo::taint::LiftingError;
using tormo::taint::TaintWarning;
using Forward = AnalysisInformation::Forward;
using Backward = AnalysisInformation::Backward;

// What a decoding gives, as text: "empty", the value's number, or "throws: " and the
// message.
template <class Decode>
std::string outcome(Decode decode) {
    // Only std::runtime_error becomes text; another exception type would escape and fail the test
    // instead of passing for a refusal.
    try {
        const auto value = decode();
        return value ? std::to_string(static_cast<unsigned>(*value)) : "empty";
    } catch (const std::runtime_error& e) {
        return std::string("throws: ") + e.what();
    }
}

// Unlike the decoders, message() has no empty result: it gives a text or throws.
std::string message_outcome(const TaintWarning& warning) {
    try {
        return std::string(warning.message());
    } catch (const std::runtime_error& e) {
        return std::string("throws: ") + e.what();
    }
}

// A decoder gives "empty" when the code belongs to another known family and throws when its own
// family has no such value. The propagation decoders also throw on an unknown kind, while the
// lifting decoder gives "empty" for any code with bit 15 set.
TEST(TaintWarning, EveryCodeFamilyDecodesOrIsRefused) {
    struct Case {
        std::uint16_t code;
        const char* lifting;
        const char* forward;
        const char* backward;
        const char* message;
    };
    const char* kind = "throws: Unknown taint warning type";
    const char* lifting = "throws: Unknown lifting warning";
    const char* tainting = "throws: Unknown Tainting warning";
    // For example, 0x9FFF has bit 15 set, kind bits 0 and value 0x1FFF: a forward warning with an
    // unknown value, so the forward decoder throws and the backward one is empty. 0xFFFF has an
    // unknown kind and both propagation decoders refuse it, yet message() recognizes the whole
    // code as "No warning".
    const std::vector<Case> cases = {
        {0x0000, "0", "empty", "empty", "bad CPU's State pointer type"},
        {0x0001, "1", "empty", "empty", "bad CPU's State type"},
        {0x0002, "2", "empty", "empty", "CPU's State size mismatch"},
        {0x0003, "3", "empty", "empty", "incorrect signature for remill_fetch_and_add"},
        {0x0004, "4", "empty", "empty", "invalid memory argument in intrinsic"},
        {0x0005, "5", "empty", "empty", "incorrect memory address space"},
        {0x0006, "6", "empty", "empty", "unable to decode instruction"},
        {0x0007, "7", "empty", "empty", "unable to lift instruction"},
        {0x0008, "8", "empty", "empty", "unsupported non-instruction type"},
        {0x0009, lifting, "empty", "empty", lifting},
        {0x1FFF, lifting, "empty", "empty", lifting},
        // Bits 13-14 of a lifting code are not looked at.
        {0x2003, "3", "empty", "empty", "incorrect signature for remill_fetch_and_add"},
        {0x4008, "8", "empty", "empty", "unsupported non-instruction type"},
        {0x6009, lifting, "empty", "empty", lifting},
        {0x8000, "empty", "0", "empty", "X87 FPU access in forward taint analysis"},
        {0x8001, "empty", "1", "empty", "Memory read misalignment in forward taint analysis"},
        {0x8002, "empty", "2", "empty", "Memory write misalignment in forward taint analysis"},
        {0x8003, "empty", tainting, "empty", tainting},
        {0x9FFF, "empty", tainting, "empty", tainting},
        {0xA000, "empty", "empty", "0", "X87 FPU access in backward taint analyis"},
        {0xA001, "empty", "empty", "1", "Memory read misalignment in backward taint analysis"},
        {0xA002, "empty", "empty", "2", "Memory write misalignment in backward taint analysis"},
        {0xA003, "empty", "empty", tainting, tainting},
        {0xC000, "empty", kind, kind, kind},
        {0xC001, "empty", kind, kind, kind},
        {0xE002, "empty", kind, kind, kind},
        {0xFFFE, "empty", kind, kind, kind},
        {0xFFFF, "empty", kind, kind, "No warning"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.code);
        const TaintWarning warning(c.code);
        EXPECT_EQ(warning.code(), c.code);
        EXPECT_EQ(outcome([&] { return warning.as_lifting_warning(); }), c.lifting);
        EXPECT_EQ(outcome([&] { return warning.as_forward_propagation_warning(); }), c.forward);
        EXPECT_EQ(outcome([&] { return warning.as_backward_propagation_warning(); }), c.backward);
        EXPECT_EQ(message_outcome(warning), c.message);
        // A refusal leaves the warning as it was: it decodes the same way again.
        EXPECT_EQ(message_outcome(warning), c.message);
    }
}

// Reading data()[size()] is valid only because the texts are null-terminated, which lets data() be
// handed to C functions. Equal lengths also rule out a null character inside the text. The codes
// take in lifting, forward, backward and no warning.
TEST(TaintWarning, MessagesAreCStrings) {
    for (const std::uint16_t code : {0x0000, 0x0008, 0x8002, 0xA000, 0xFFFF}) {
        const auto text = TaintWarning(code).message();
        EXPECT_EQ(text.data()[text.size()], '\0') << code;
        EXPECT_EQ(std::strlen(text.data()), text.size()) << code;
    }
}

// The kind's base is added to the value: forward 2 gives 0x8002, backward 2 gives 0xA002. For the
// out-of-range backward value, 0x6001 + 0xA000 is 0x10001, cut to 0x0001, which is a lifting code;
// a bitwise OR would give 0xE001 instead.
TEST(TaintWarning, ConstructorsPackKindAndValue) {
    EXPECT_EQ(TaintWarning().code(), 0xFFFF);
    EXPECT_EQ(TaintWarning(LiftingError::remill_instruction_not_lifted).code(), 7);
    EXPECT_EQ(TaintWarning(LiftingError::unsupported_non_instruction).code(), 8);
    EXPECT_EQ(TaintWarning(Forward::fpu_access).code(), 0x8000);
    EXPECT_EQ(TaintWarning(Forward::memory_store_misaligned).code(), 0x8002);
    EXPECT_EQ(TaintWarning(Backward::fpu_access).code(), 0xA000);
    EXPECT_EQ(TaintWarning(Backward::memory_store_misaligned).code(), 0xA002);
    // Values outside the enumerations are packed in 16-bit arithmetic.
    EXPECT_EQ(TaintWarning(static_cast<Backward>(0x6001)).code(), 0x0001);
    EXPECT_EQ(static_cast<unsigned short>(TaintWarning(0x1234)), 0x1234);
}

// An enumeration value is packed into its code and the two codes are compared. Forward and
// backward misalignment share the value 1 but pack to 0x8001 and 0xA001, so they differ.
TEST(TaintWarning, EqualityComparesCodesWithoutDecoding) {
    EXPECT_TRUE(TaintWarning(0x8001) == Forward::memory_load_misaligned);
    EXPECT_FALSE(TaintWarning(0x8001) == Backward::memory_load_misaligned);
    EXPECT_TRUE(TaintWarning(0x8001) != Backward::memory_load_misaligned);
    EXPECT_TRUE(TaintWarning(0xA001) == Backward::memory_load_misaligned);
    // Decodes as lifting error 3, yet its code is not 3.
    EXPECT_EQ(TaintWarning(0x2003).as_lifting_warning(), LiftingError::memory_model_bad_fetch_and_add_signature);
    // Equality is stricter than decoding: 0x2003 and 3 decode to the same lifting error but are
    // unequal. To test for an error whatever bits 13 and 14 hold, compare the decoded value.
    EXPECT_FALSE(TaintWarning(0x2003) == LiftingError::memory_model_bad_fetch_and_add_signature);
    EXPECT_TRUE(TaintWarning(3) == LiftingError::memory_model_bad_fetch_and_add_signature);
    // Codes of an unknown kind can be compared without an exception, though decoding them as a
    // propagation warning throws.
    EXPECT_TRUE(TaintWarning(0xC000) == TaintWarning(0xC000));
    EXPECT_TRUE(TaintWarning(0xC000) != TaintWarning(0xC001));
    EXPECT_TRUE(TaintWarning(0) == LiftingError::data_layout_consistency_bad_state_pointer_type);
    EXPECT_FALSE(TaintWarning() == Forward::fpu_access);
}

}  // namespace
}  // namespace tormo::test
