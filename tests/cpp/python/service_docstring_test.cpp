// The docstring of a classic-service method: the server's rule on executions and the
// failure line come after the author's text, which stays as it is.
#include "python/connection/service_docstring.h"

#include <gtest/gtest.h>

#include "capnp/client/src/services.h"

namespace tormo::python {
namespace {

namespace services = network::services;

// Checks the text appended to a docstring, chosen at compile time by the service type given as
// template argument. The expected value is the author's text, then one of the two execution rules,
// then the failure line. Each fragment opens with its own newline, so the author's text needs none
// at its end.
constexpr const char* can_run = "\nThis service *can* be called during the execution.";
constexpr const char* refused =
    "\n@throws ServiceNotAllowedDuringExecutionError If this service is called during the execution.";
constexpr const char* failure =
    "\n@throws RuntimeError: If the connection is lost, in case of bad input, or in case of internal service error.";

TEST(ServiceDocstringTest, TheThreeServicesTakenDuringAnExecutionSaySo) {
    const std::string doc = "Text.\n";
    EXPECT_EQ(generate_executable_description<services::server_get_info>(doc), doc + can_run + failure);
    EXPECT_EQ(generate_executable_description<services::server_set_service_timeout>(doc), doc + can_run + failure);
    EXPECT_EQ(generate_executable_description<services::analysis_get_framebuffer_information>(doc),
              doc + can_run + failure);
}

TEST(ServiceDocstringTest, EveryOtherServiceIsRefusedDuringAnExecution) {
    // An empty docstring still gets both lines, so the result starts with a newline. The
    // conversion to `std::string` is needed because two character pointers cannot be added.
    EXPECT_EQ(generate_executable_description<services::analysis_get_logs>(""), std::string(refused) + failure);
    EXPECT_EQ(generate_executable_description<services::replay_available_physical_memory>("Get it.\n\n"),
              std::string("Get it.\n\n") + refused + failure);
}

}  // namespace
}  // namespace tormo::python
