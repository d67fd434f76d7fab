// One replay read, 8 bytes of memory at a context, sent through CapnpClient to a running
// server: the C++ side of replay_read_bench.py, which runs it beside the same read made from
// Python, against the same server, and reports the ratio.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "capnp/client/src/client.h"
#include "capnp/client/src/services.h"

namespace {

using tormo::network::services::replay_read_virtual_buffer;

void replay_read_from_cpp(benchmark::State& state) {
    const char* port = std::getenv("TORMO_BENCH_PORT");
    if (port == nullptr) {
        state.SkipWithError("TORMO_BENCH_PORT names no server (run bench/replay_read_bench.py)");
        return;
    }
    tormo::network::CapnpClient client;
    client.connect("127.0.0.1", static_cast<unsigned int>(std::stoul(port)));
    const tormo::extracted::VirtualAddress address(0x600000);
    for (auto _ : state) {
        auto bytes = client.sync_send<replay_read_virtual_buffer>(std::uint64_t{5}, address, std::uint64_t{8});
        benchmark::DoNotOptimize(bytes.data());
    }
}

BENCHMARK(replay_read_from_cpp)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
