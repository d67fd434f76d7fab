#include "extracted/taint_warning.h"

#include <array>
#include <stdexcept>

namespace tormo::taint {

namespace {

constexpr std::uint16_t analysis_bit = 0x8000;
// Bits 13-14 of a code with the analysis bit set; 2 and 3 name no kind.
constexpr int direction_shift = 13;
enum class Direction { forward = 0, backward = 1 };
constexpr std::uint16_t value_mask = 0x1FFF;

// Indexed by the enumerations' values. String literals: each text ends in a NUL byte.
constexpr std::array<std::string_view, 9> lifting_texts = {
    "bad CPU's State pointer type",
    "bad CPU's State type",
    "CPU's State size mismatch",
    "incorrect signature for remill_fetch_and_add",
    "invalid memory argument in intrinsic",
    "incorrect memory address space",
    "unable to decode instruction",
    "unable to lift instruction",
    "unsupported non-instruction type",
};
constexpr std::array<std::string_view, 3> forward_texts = {
    "X87 FPU access in forward taint analysis",
    "Memory read misalignment in forward taint analysis",
    "Memory write misalignment in forward taint analysis",
};
constexpr std::array<std::string_view, 3> backward_texts = {
    "X87 FPU access in backward taint analyis",
    "Memory read misalignment in backward taint analysis",
    "Memory write misalignment in backward taint analysis",
};
static_assert(forward_texts.size() == backward_texts.size());

// The value of an analysis warning of the given direction: empty for a lifting code or
// the other direction; an error for a code of no kind or an unknown value.
template <class Value>
std::optional<Value> analysis_value(std::uint16_t code, Direction wanted) {
    if ((code & analysis_bit) == 0) return std::nullopt;
    const int direction = (code >> direction_shift) & 3;
    if (direction > 1) throw std::runtime_error("Unknown taint warning type");
    if (direction != static_cast<int>(wanted)) return std::nullopt;
    const std::uint16_t value = code & value_mask;
    if (value >= forward_texts.size()) throw std::runtime_error("Unknown Tainting warning");
    return static_cast<Value>(value);
}

std::uint16_t analysis_code(Direction direction, std::uint16_t value) {
    return static_cast<std::uint16_t>(analysis_bit + (static_cast<int>(direction) << direction_shift) + value);
}

}  // namespace

TaintWarning::TaintWarning(AnalysisInformation::Forward warning)
    : code_(analysis_code(Direction::forward, static_cast<std::uint16_t>(warning))) {}

TaintWarning::TaintWarning(AnalysisInformation::Backward warning)
    : code_(analysis_code(Direction::backward, static_cast<std::uint16_t>(warning))) {}

std::optional<LiftingError> TaintWarning::as_lifting_warning() const {
    if ((code_ & analysis_bit) != 0) return std::nullopt;
    const std::uint16_t value = code_ & value_mask;
    if (value >= lifting_texts.size()) throw std::runtime_error("Unknown lifting warning");
    return static_cast<LiftingError>(value);
}

std::optional<AnalysisInformation::Forward> TaintWarning::as_forward_propagation_warning() const {
    return analysis_value<AnalysisInformation::Forward>(code_, Direction::forward);
}

std::optional<AnalysisInformation::Backward> TaintWarning::as_backward_propagation_warning() const {
    return analysis_value<AnalysisInformation::Backward>(code_, Direction::backward);
}

std::string_view TaintWarning::message() const {
    if (code_ == no_warning) return "No warning";
    if (const auto lifting = as_lifting_warning()) return lifting_texts[static_cast<std::size_t>(*lifting)];
    if (const auto forward = as_forward_propagation_warning()) return forward_texts[static_cast<std::size_t>(*forward)];
    // A code with the analysis bit set has direction 0 or 1 here: the forward decoding
    // threw for 2 and 3.
    return backward_texts[static_cast<std::size_t>(*as_backward_propagation_warning())];
}

}  // namespace tormo::taint
