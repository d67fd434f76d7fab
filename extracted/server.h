#pragma once
// What the server says of itself and of the recorded machine: its summary, the
// machine's framebuffer, and the logs it raised during its analysis.

#include <cstdint>
#include <string>
#include <tuple>

#include "extracted/address.h"
#include "extracted/execution.h"

namespace tormo::engine::log {

enum class level_type : std::uint8_t {
    success = 0,
    general = 1,
    error = 2,
    warning = 3,
};

}  // namespace tormo::engine::log

namespace tormo::extracted {

struct server_summary {
    enum class ServerMode : std::uint32_t {
        Vmi = 0,    // a live virtual machine
        Trace = 1,  // a recorded trace
    };
    enum class ServerArch : std::uint32_t {
        Amd64 = 0,
        AArch32 = 1,
        AArch64 = 2,
    };

    std::string project;
    std::string trace_path;
    std::string version;
    std::uint8_t extra_flag = 0;  // carried and stored, never interpreted
    ServerMode server_mode = ServerMode::Vmi;
    ServerArch server_arch = ServerArch::Amd64;

    static auto wire(auto& self) {
        return std::tie(self.project, self.trace_path, self.version, self.extra_flag, self.server_mode,
                        self.server_arch);
    }
};

struct framebuffer {
    std::uint32_t width = 0;       // in pixels
    std::uint32_t height = 0;      // in pixels
    std::uint8_t bpp = 0;          // bytes per pixel
    std::uint32_t line_size = 0;   // in bytes; may be more than width times bpp
    std::uint32_t total_size = 0;  // in bytes
    PhysicalAddress address;

    static auto wire(auto& self) {
        return std::tie(self.width, self.height, self.bpp, self.line_size, self.total_size, self.address);
    }
};

struct log {
    std::string message;
    engine::log::level_type type = engine::log::level_type::success;
    execution_point location;  // where the entry was raised, when known

    static auto wire(auto& self) { return std::tie(self.message, self.type, self.location); }

    friend bool operator==(const log&, const log&) = default;
};

}  // namespace tormo::extracted
