// Connects to a Tormo server, checks that it answers, and asks a few classic services
// about the recording: its length, the process and the registers at a transition.
//
//     server_tour [host] [port]
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "arch/register.h"
#include "capnp/client/src/client.h"
#include "capnp/client/src/services.h"

int main(int argc, char** argv) {
    const char* host = argc > 1 ? argv[1] : "127.0.0.1";
    // Parsing stops at the first non-digit, so "80x" gives port 80 and "abc" gives port 0.
    const unsigned port = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 13370;
    namespace services = tormo::network::services;
    try {
        tormo::network::CapnpClient client;
        client.connect(host, port);
        std::printf("connected to %s:%u, ping %s, %s server\n", host, port, client.ping() ? "answered" : "failed",
                    client.is_trace_server() ? "trace"
                    : client.is_vmi_server() ? "live-VM"
                                             : "unknown");
        // The queries below need a recording, so for any other server the tour ends here, as a
        // success.
        if (!client.is_trace_server()) return 0;

        const auto transitions = client.sync_send<services::run_get_transition_count>();
        std::printf("the recording holds %llu transitions\n", static_cast<unsigned long long>(transitions));

        // The middle of the recording, rounded down: 1001 transitions give 500, and an empty
        // recording gives 0, which is still queried.
        const std::uint64_t context = transitions / 2;
        const auto process = client.sync_send<services::ossi_query_current_process>(context);
        std::printf("before transition %llu: process \"%s\" (pid %llu)\n", static_cast<unsigned long long>(context),
                    process.name.c_str(), static_cast<unsigned long long>(process.pid));

        const auto cpu = client.sync_send<services::replay_read_cpu_context>(context);
        for (const auto& [reg, bytes] : cpu.registers) {
            unsigned long long value = 0;
            // The bytes come least significant first, so the walk starts at the last one: {0x34,
            // 0x12} gives 0x12, then 0x1234. Testing i before decrementing it lets the unsigned
            // index stop after byte 0.
            for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
            // Past 8 bytes the shifts have pushed the high bytes out of value, so wider registers
            // are left out instead of printed truncated.
            if (bytes.size() <= 8) std::printf("  %-8s = 0x%llx\n", reg.name().c_str(), value);
        }
        client.disconnect();
    } catch (const std::exception& e) {
        // A standard exception from any step above skips the remaining queries and the disconnect.
        std::fprintf(stderr, "server_tour: %s\n", e.what());
        return 1;
    }
}
