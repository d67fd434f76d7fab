// Pulling a million memory accesses through the client's next_n from the benchmark server
// (bench_server.cpp) over TCP: the path tormo_connection.memory_history_query_next_n takes
// from Python, without Python. Beside it, the same nextN calls made raw on a Cap'n Proto
// client of their own, the answers not read: the least any client pays for the accesses. Run
// through memory_history_pull_bench.py or answer_tables_bench.py, which start the server,
// give its port in TORMO_BENCH_PORT and set the Python side beside this one.
//
//     memory_history_pull_bench [Google Benchmark flags]   pull/BATCH: the client's next_n
//                                                          raw_pull/BATCH: raw calls
//                                                          raw_pull_memcpy/BATCH: raw calls,
//                                                            each answer's bytes then copied
//     memory_history_pull_bench --peak BATCH               peak growth of one pull, in KiB
//     memory_history_pull_bench --sizes                    bytes per access, held and on the wire

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <capnp/ez-rpc.h>
#include <capnp/serialize.h>
#include <kj/async.h>

#include "bench/process_status.h"
#include "capnp/client/src/client.h"
#include "memory_history.capnp.h"
#include "tests/cpp/network/canned_query.h"
#include "tormo.capnp.h"

namespace {

namespace memhist = tormo::network::memhist;
namespace gen = tormo::network::gen;

constexpr std::uint64_t million = 1000000;

unsigned int server_port() {
    const char* port = std::getenv("TORMO_BENCH_PORT");
    if (port == nullptr) throw std::runtime_error("TORMO_BENCH_PORT is not set");
    return static_cast<unsigned int>(std::stoul(port));
}

// A connection to the server of TORMO_BENCH_PORT, and its memory-history view, held the
// whole run as tormo_connection holds them.
struct Connection {
    Connection() {
        client.connect("127.0.0.1", server_port());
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

// The same server's memory-history view on a Cap'n Proto client of its own, with the
// client's reader limits.
struct RawConnection {
    static capnp::ReaderOptions options() {
        capnp::ReaderOptions limits;
        limits.traversalLimitInWords = 0x200000000;
        return limits;
    }

    capnp::EzRpcClient rpc{"127.0.0.1", server_port(), options()};
    gen::memhist::MemoryHistoryView::Client view =
        rpc.getMain<gen::TormoServer>().memoryHistoryRequest().send().getResult();
};

using Answer = gen::memhist::Query::NextNResults::Reader;

// A fresh query read to a million accesses in raw nextN calls of `batch`, each answer
// dropped before the next call; `copy`, when given, is called with each answer first.
template <class Copy>
void raw_pull(RawConnection& connection, std::uint64_t batch, Copy copy) {
    auto& wait_scope = connection.rpc.getWaitScope();
    auto query = connection.view.queryRequest().send().wait(wait_scope).getQuery();
    for (std::uint64_t pulled = 0; pulled < million;) {
        auto request = query.nextNRequest();
        request.setN(std::min(batch, million - pulled));
        const auto response = request.send().wait(wait_scope);
        const Answer answer = response;
        const auto accesses = answer.getAccesses();
        if (accesses.size() == 0) throw std::runtime_error("the server holds fewer than a million accesses");
        copy(answer);
        pulled += accesses.size();
    }
}

void raw_pull_million(benchmark::State& state) {
    RawConnection connection;
    const auto batch = static_cast<std::uint64_t>(state.range(0));
    const auto nothing = [](Answer) {};
    raw_pull(connection, batch, nothing);
    for (auto _ : state) raw_pull(connection, batch, nothing);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(million));
}

// As raw_pull_million, each answer's bytes then copied into a fresh buffer: the least a
// client pays to hold what it was sent. The answer's bytes are taken once, untimed, from the
// first answer (the message a Cap'n Proto client receives is not its to read as bytes).
void raw_pull_memcpy_million(benchmark::State& state) {
    RawConnection connection;
    const auto batch = static_cast<std::uint64_t>(state.range(0));
    kj::Array<capnp::word> bytes;
    raw_pull(connection, batch, [&](Answer answer) {
        if (bytes.size() != 0) return;
        capnp::MallocMessageBuilder message;
        message.setRoot(answer);
        bytes = capnp::messageToFlatArray(message);
    });
    const auto copy = [&](Answer answer) {
        const auto size = answer.totalSize().wordCount * sizeof(capnp::word);
        if (size > bytes.asBytes().size()) throw std::runtime_error("an answer larger than the first");
        std::unique_ptr<kj::byte[]> held(new kj::byte[size]);
        std::memcpy(held.get(), bytes.asBytes().begin(), size);
        benchmark::DoNotOptimize(held.get());
        benchmark::ClobberMemory();
    };
    for (auto _ : state) raw_pull(connection, batch, copy);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(million));
}

// The batch sizes memory_history_pull_bench.py and answer_tables_bench.py pull from Python.
// One pull per run, as each of Python's rounds is timed: the driver runs this program once
// per round.
BENCHMARK(pull_million)->Name("pull")->Arg(10000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(raw_pull_million)->Name("raw_pull")->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(raw_pull_memcpy_million)->Name("raw_pull_memcpy")->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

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
