// A classic call through CapnpClient::sync_send beside the same Cap'n Proto call made raw,
// without reading the answer: the baseline the client's call path is measured against.
// Both talk to the C++ benchmark server (bench_server.cpp) in a process of its own. The
// peak memory of a large memory read is measured the same two ways.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include <capnp/ez-rpc.h>

#include "capnp/client/src/client.h"
#include "capnp/client/src/services.h"
#include "classic_ns.capnp.h"
#include "tormo.capnp.h"
#include "util/codec.h"

extern char** environ;

namespace {

namespace gen = tormo::network::gen;
namespace services = tormo::network::services;
using tormo::extracted::PhysicalAddress;

// The benchmark server, started once; it stops when its standard input closes.
class BenchServer {
public:
    BenchServer() {
        int to_server[2];
        int from_server[2];
        if (pipe(to_server) != 0 || pipe(from_server) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_server[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_server[1], 1);
        posix_spawn_file_actions_addclose(&actions, to_server[1]);
        posix_spawn_file_actions_addclose(&actions, from_server[0]);
        char path[] = TORMO_BENCH_SERVER;
        char* argv[] = {path, nullptr};
        const int spawned = posix_spawn(&pid_, path, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(to_server[0]);
        close(from_server[1]);
        if (spawned != 0) throw std::runtime_error("cannot start " TORMO_BENCH_SERVER);
        input_ = to_server[1];
        std::unique_ptr<FILE, int (*)(FILE*)> output(fdopen(from_server[0], "r"), fclose);
        if (!output || std::fscanf(output.get(), "%u", &port_) != 1)
            throw std::runtime_error("no port from the server");
    }
    ~BenchServer() {
        close(input_);
        waitpid(pid_, nullptr, 0);
    }
    unsigned int port() const { return port_; }

private:
    pid_t pid_ = 0;
    int input_ = -1;
    unsigned int port_ = 0;
};

BenchServer& server() {
    static BenchServer started;
    return started;
}

// Sets the counter faults_per_call to the page faults the process takes while it lives, per
// iteration: what memory given back to the system and asked for again costs each call.
class FaultsPerCall {
public:
    explicit FaultsPerCall(benchmark::State& state) : state_(state), before_(minor_faults()) {}
    ~FaultsPerCall() {
        state_.counters["faults_per_call"] =
            benchmark::Counter(static_cast<double>(minor_faults() - before_), benchmark::Counter::kAvgIterations);
    }

private:
    static long minor_faults() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    }

    benchmark::State& state_;
    const long before_;
};

// What the client sends for service 9204: two physical addresses, the second one's offset
// being the number of accesses the server answers.
std::string history_request(std::int64_t count) {
    return tormo::network::serialize_service_call<services::memory_get_history_between>(
        PhysicalAddress(0), PhysicalAddress(static_cast<std::uint64_t>(count)));
}

void sync_send_history(benchmark::State& state) {
    tormo::network::CapnpClient client;
    client.connect("127.0.0.1", server().port());
    const auto count = static_cast<std::uint64_t>(state.range(0));
    // The server builds an answer the first time it is asked for it.
    client.sync_send<services::memory_get_history_between>(PhysicalAddress(0), PhysicalAddress(count));
    const FaultsPerCall faults(state);
    for (auto _ : state) {
        auto accesses =
            client.sync_send<services::memory_get_history_between>(PhysicalAddress(0), PhysicalAddress(count));
        benchmark::DoNotOptimize(accesses.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The baseline: the same request sent on a Cap'n Proto client of its own, the answer's
// size taken and nothing decoded.
void raw_call(benchmark::State& state, std::uint16_t service, const std::string& payload) {
    capnp::ReaderOptions options;
    options.traversalLimitInWords = 0x200000000;
    capnp::EzRpcClient rpc("127.0.0.1", server().port(), options);
    auto classic = rpc.getMain<gen::TormoServer>().networkServiceRequest().send().getResult();
    const auto call = [&] {
        auto request = classic.callRequest();
        request.setServiceId(service);
        request.setService(kj::arrayPtr(reinterpret_cast<const kj::byte*>(payload.data()), payload.size()));
        auto response = request.send().wait(rpc.getWaitScope());
        benchmark::DoNotOptimize(response.getResult().size());
    };
    call();
    const FaultsPerCall faults(state);
    for (auto _ : state) call();
}

void raw_call_history(benchmark::State& state) {
    raw_call(state, services::memory_get_history_between::number, history_request(state.range(0)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void sync_send_transition_count(benchmark::State& state) {
    tormo::network::CapnpClient client;
    client.connect("127.0.0.1", server().port());
    const FaultsPerCall faults(state);
    for (auto _ : state) benchmark::DoNotOptimize(client.sync_send<services::run_get_transition_count>());
}

void raw_call_transition_count(benchmark::State& state) {
    raw_call(state, services::run_get_transition_count::number, "");
}

// The growth of the resident set's peak over one call, per byte of the answer, measured
// in a child process so that the high-water mark is that call's alone. call sets up its
// connection, then calls mark() just before the call.
template <class Call>
double peak_growth_per_byte(std::int64_t answer_size, Call call) {
    const auto peak = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_maxrss) * 1024;
    };
    int result[2];
    if (pipe(result) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child == 0) {
        double growth = -1;
        try {
            double before = 0;
            call([&] { before = peak(); });
            growth = (peak() - before) / static_cast<double>(answer_size);
        } catch (...) {
        }
        if (write(result[1], &growth, sizeof growth) != sizeof growth) _exit(1);
        _exit(0);
    }
    close(result[1]);
    double growth = -1;
    if (read(result[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    close(result[0]);
    waitpid(child, nullptr, 0);
    return growth;
}

void sync_send_memory_read_peak(benchmark::State& state) {
    const auto size = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) {
        state.counters["peak_per_byte"] = peak_growth_per_byte(state.range(0), [&](auto mark) {
            tormo::network::CapnpClient client;
            client.connect("127.0.0.1", server().port());
            mark();
            const auto bytes = client.sync_send<services::replay_read_physical_buffer>(0, PhysicalAddress(0), size);
            benchmark::DoNotOptimize(bytes.data());
        });
    }
}

void raw_call_memory_read_peak(benchmark::State& state) {
    const std::string payload = tormo::network::serialize_service_call<services::replay_read_physical_buffer>(
        0, PhysicalAddress(0), static_cast<std::uint64_t>(state.range(0)));
    for (auto _ : state) {
        state.counters["peak_per_byte"] = peak_growth_per_byte(state.range(0), [&](auto mark) {
            capnp::ReaderOptions options;
            options.traversalLimitInWords = 0x200000000;
            capnp::EzRpcClient rpc("127.0.0.1", server().port(), options);
            auto classic = rpc.getMain<gen::TormoServer>().networkServiceRequest().send().getResult();
            auto request = classic.callRequest();
            request.setServiceId(services::replay_read_physical_buffer::number);
            request.setService(kj::arrayPtr(reinterpret_cast<const kj::byte*>(payload.data()), payload.size()));
            mark();
            auto response = request.send().wait(rpc.getWaitScope());
            benchmark::DoNotOptimize(response.getResult().size());
        });
    }
}

BENCHMARK(sync_send_history)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(raw_call_history)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(sync_send_transition_count)->Unit(benchmark::kMicrosecond);
BENCHMARK(raw_call_transition_count)->Unit(benchmark::kMicrosecond);
constexpr std::int64_t memory_read_size = std::int64_t{256} << 20;
BENCHMARK(sync_send_memory_read_peak)->Arg(memory_read_size)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(raw_call_memory_read_peak)->Arg(memory_read_size)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
