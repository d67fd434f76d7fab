#pragma once
// The docstring of a method that sends a classic service: the author's text, whether the
// server takes the service while it runs an execution, and what a failure raises.

#include <string>

#include "capnp/client/src/services.h"

namespace tormo::python {

template <class S>
std::string generate_executable_description(const std::string& doc) {
    std::string description = doc;
    description +=
        network::callable_during_execution<S>
            ? "\nThis service *can* be called during the execution."
            : "\n@throws ServiceNotAllowedDuringExecutionError If this service is called during the execution.";
    description +=
        "\n@throws RuntimeError: If the connection is lost, in case of bad input, or in case of internal service error.";
    return description;
}

}  // namespace tormo::python
