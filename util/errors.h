#pragma once
// The exceptions of the byte format. Both carry fixed English messages; a failed
// stream is always reported as io_failure_message.

#include <stdexcept>
#include <string>

namespace tormo::util {

inline constexpr const char* io_failure_message = "I/O operation failed";

class serialize_error : public std::runtime_error {
public:
    explicit serialize_error(const std::string& message) : std::runtime_error(message) {}
};

class deserialize_error : public std::runtime_error {
public:
    explicit deserialize_error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tormo::util
