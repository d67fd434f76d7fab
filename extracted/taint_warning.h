#pragma once
// A warning of a taint analysis: a 16-bit code that packs its kind and its value.
//
//   0xFFFF                                  no warning
//   bit 15 clear                            lifting error, bits 0-12 (bits 13-14 ignored)
//   bit 15 set, bits 13-14 = 0              forward propagation, bits 0-12
//   bit 15 set, bits 13-14 = 1              backward propagation, bits 0-12
//   bit 15 set, bits 13-14 = 2 or 3         no kind: every decoding fails
//
// Codes come from the server unchecked; decoding one that names no known warning
// throws std::runtime_error.

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

namespace tormo::taint {

enum class LiftingError : std::uint16_t {
    data_layout_consistency_bad_state_pointer_type = 0,
    data_layout_consistency_bad_state_type = 1,
    data_layout_consistency_state_size_mismatch = 2,
    memory_model_bad_fetch_and_add_signature = 3,
    memory_model_bad_memory_argument = 4,
    memory_model_bad_memory_address_space = 5,
    remill_instruction_not_decoded = 6,
    remill_instruction_not_lifted = 7,
    unsupported_non_instruction = 8,
};

struct AnalysisInformation {
    enum class Forward : std::uint16_t {
        fpu_access = 0,
        memory_load_misaligned = 1,
        memory_store_misaligned = 2,
    };
    enum class Backward : std::uint16_t {
        fpu_access = 0,
        memory_load_misaligned = 1,
        memory_store_misaligned = 2,
    };
};

class TaintWarning {
public:
    static constexpr std::uint16_t no_warning = 0xFFFF;

    TaintWarning(std::uint16_t code = no_warning) : code_(code) {}
    TaintWarning(LiftingError error) : code_(static_cast<std::uint16_t>(error)) {}
    // The value with the analysis bit added, in 16-bit arithmetic.
    TaintWarning(AnalysisInformation::Forward warning);
    // The value with the analysis bit and bit 13 added, in 16-bit arithmetic.
    TaintWarning(AnalysisInformation::Backward warning);

    std::uint16_t code() const { return code_; }
    operator unsigned short() const { return code_; }

    // Each is empty for a code of another kind and throws for a code it cannot decode.
    std::optional<LiftingError> as_lifting_warning() const;
    std::optional<AnalysisInformation::Forward> as_forward_propagation_warning() const;
    std::optional<AnalysisInformation::Backward> as_backward_propagation_warning() const;

    // The warning's text, from static storage and followed by a NUL byte, so that its
    // data() can be handed out as a C string. Throws as the accessors do.
    std::string_view message() const;

    // Code against code; against a value of one kind, the code that value would make.
    // Nothing is decoded.
    bool operator==(TaintWarning other) const { return code_ == other.code_; }
    bool operator==(LiftingError error) const { return code_ == TaintWarning(error).code_; }
    bool operator==(AnalysisInformation::Forward warning) const { return code_ == TaintWarning(warning).code_; }
    bool operator==(AnalysisInformation::Backward warning) const { return code_ == TaintWarning(warning).code_; }

    static auto wire(auto& self) { return std::tie(self.code_); }

private:
    std::uint16_t code_;
};

}  // namespace tormo::taint
