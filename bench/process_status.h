#pragma once
// The benchmarks' measure of memory: fields of this process's /proc/self/status.

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

namespace tormo::bench {

// A field in KiB, such as VmRSS (resident now) or VmHWM (resident at its peak so far).
inline std::uint64_t status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1));
    }
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

}  // namespace tormo::bench
