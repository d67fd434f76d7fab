#pragma once
// The one rule of every method that uses a server feature: when the server did not offer
// the feature (or the connection was closed), the method fails with the feature's text
// before anything is sent.

#include <optional>
#include <stdexcept>

namespace tormo::python {

namespace feature_absent {
inline constexpr const char* trace_debugger = "Trace debugger feature not available";
inline constexpr const char* vmi_debugger = "VMI debugger feature not available";
inline constexpr const char* any_debugger = "Trace debugger and VMI debugger feature not available";
inline constexpr const char* prototypes = "Prototypes feature not available";
inline constexpr const char* ossi = "OSSI feature not available";
inline constexpr const char* ossi_range = "OSSI range feature not available";
inline constexpr const char* stack_events = "Stack events feature not available";
inline constexpr const char* memory_history = "Memory history feature not available";
}  // namespace feature_absent

template <class Feature>
Feature& require_feature(std::optional<Feature>& feature, const char* absent_message) {
    if (!feature) throw std::runtime_error(absent_message);
    return *feature;
}

}  // namespace tormo::python
