// Pulling a million memory accesses through the client's next_n from the benchmark server
// (bench_server.cpp) over TCP: the path tormo_connection.memory_history_query_next_n takes
// from Python, without Python. Run through memory_history_pull_bench.py, which starts the
// server, gives its port in TORMO_BENCH_PORT and sets the Python side beside this one.
//
//     memory_history_pull_bench [Google Benchmark flags]   pull/BATCH: accesses per second
//     memory_history_pull_bench --peak BATCH               peak growth of one pull, in KiB
//     memory_history_pull_bench --sizes                    bytes per access, held and on the wire

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <kj/async.h>

#include "bench/process_status.h"
#include "capnp/client/src/client.h"
#include "tests/cpp/network/canned_query.h"

namespace {

namespace memhist = tormo::network::memhist;

constexpr std::uint64_t million = 1000000;

// A connection to the server of TORMO_BENCH_PORT, and its memory-history view, held the
// whole run as tormo_connection holds them.
struct Connection {
    Connection() {
        const char* port = std::getenv("TORMO_BENCH_PORT");
        if (port == nullptr) throw std::runtime_error("TORMO_BENCH_PORT is not set");
        client.connect("127.0.0.1", static_cast<unsigned int>(std::stoul(port)));
        auto offered = client.memory_history_view();
        if (!offered) throw std::runtime_error("the server offers no memory history");
        view.emplace(std::move(*offered));
    }

    tormo::network::CapnpClient client;
    std::optional<memhist::MemoryHistoryView> view;
};

// A fresh query read to a million accesses in next_n calls of `batch`, each answer dropped
// before the next call.
void pull(Connection& connection, std::uint64_t batch) {
    auto query = connection.view->query();
    for (std::uint64_t pulled = 0; pulled < million;) {
        const auto accesses = query.next_n(std::min(batch, million - pulled));
        if (accesses.empty()) throw std::runtime_error("the server holds fewer than a million accesses");
        benchmark::DoNotOptimize(accesses.data());
        pulled += accesses.size();
    }
}

void pull_million(benchmark::State& state) {
    Connection connection;
    const auto batch = static_cast<std::uint64_t>(state.range(0));
    // Untimed, as on the Python side: the first pull of a process pays for its first pages.
    pull(connection, batch);
    for (auto _ : state) pull(connection, batch);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(million));
}

// The batch sizes memory_history_pull_bench.py pulls from Python. One pull per run, as each
// of Python's rounds is timed: the driver runs this program once per round.
BENCHMARK(pull_million)->Name("pull")->Arg(10000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Run in a fresh process: the growth counts the pull alone, from a connection already open.
int measure_peak(std::uint64_t batch) {
    Connection connection;
    const std::uint64_t before = tormo::bench::status_kib("VmRSS");
    pull(connection, batch);
    std::printf("%llu\n", static_cast<unsigned long long>(tormo::bench::status_kib("VmHWM") - before));
    return 0;
}

// What a million accesses take as the client's values, and as the server's answer on the
// wire (the canned query's answer, taken in this process).
int print_sizes() {
    kj::EventLoop loop;
    kj::WaitScope wait_scope(loop);
    std::vector<std::uint64_t> asked;
    tormo::network::gen::memhist::Query::Client query = kj::heap<tormo::network::test::CannedQuery>(million, asked);
    auto request = query.nextNRequest();
    request.setN(million);
    const auto answer = request.send().wait(wait_scope);
    const auto wire_bytes = answer.totalSize().wordCount * sizeof(capnp::word);
    std::printf("{\"held\": %zu, \"wire\": %.1f}\n", sizeof(memhist::MemoryAccess),
                static_cast<double>(wire_bytes) / static_cast<double>(million));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (argc == 3 && mode == "--peak") return measure_peak(std::stoull(argv[2]));
        if (argc == 2 && mode == "--sizes") return print_sizes();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "memory_history_pull_bench: %s\n", failure.what());
        return 1;
    }
}
