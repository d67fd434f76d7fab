// Paging a memory-history query of a million accesses through next_n, over a two-party RPC
// connection inside this process (client and server share one event loop), beside the same
// batches read off the wire without converting them. Each reports accesses per second and,
// from one run in a child process, the growth of the resident set at its peak.

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <capnp/rpc-twoparty.h>
#include <kj/async-io.h>

#include "capnp/client/src/memory_history.h"
#include "capnp/client/src/memory_history_impl.h"
#include "tests/cpp/network/canned_query.h"

namespace {

using namespace tormo::network;

constexpr std::uint64_t million = 1000000;
constexpr std::uint64_t batch = 500000;

// A server of `total` accesses and a client connected to it through a socket pair.
class Connection {
public:
    explicit Connection(std::uint64_t total)
        : server_rpc_(capnp::makeRpcServer(server_network_, kj::heap<test::CannedQuery>(total, asked_))) {
        capnp::MallocMessageBuilder vat;
        vat.initRoot<capnp::rpc::twoparty::VatId>().setSide(capnp::rpc::twoparty::Side::SERVER);
        query_ = client_rpc_.bootstrap(vat.getRoot<capnp::rpc::twoparty::VatId>()).castAs<gen::memhist::Query>();
    }
    ~Connection() { scope_->close(); }

    memhist::Query client_query() {
        return memhist::Query(std::make_unique<memhist::impl::Query>(query_, ConnectionLink(scope_, "closed")));
    }
    gen::memhist::Query::Client& raw_query() { return query_; }
    kj::WaitScope& wait_scope() { return io_.waitScope; }

private:
    static capnp::ReaderOptions reader_options() {
        capnp::ReaderOptions options;
        options.traversalLimitInWords = 0x200000000;
        return options;
    }

    kj::AsyncIoContext io_ = kj::setupAsyncIo();
    kj::TwoWayPipe pipe_ = io_.provider->newTwoWayPipe();
    std::vector<std::uint64_t> asked_;
    capnp::TwoPartyVatNetwork server_network_{*pipe_.ends[1], capnp::rpc::twoparty::Side::SERVER, reader_options()};
    capnp::RpcSystem<capnp::rpc::twoparty::VatId> server_rpc_;
    capnp::TwoPartyVatNetwork client_network_{*pipe_.ends[0], capnp::rpc::twoparty::Side::CLIENT, reader_options()};
    capnp::RpcSystem<capnp::rpc::twoparty::VatId> client_rpc_ = capnp::makeRpcClient(client_network_);
    gen::memhist::Query::Client query_ = nullptr;
    std::shared_ptr<ConnectionScope> scope_ = std::make_shared<ConnectionScope>(io_.waitScope);
};

// What one read of the query yields, by one of the ways below.
using Read = std::function<std::uint64_t(Connection&)>;

std::uint64_t kib_of(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1));
    }
    return 0;
}

// The resident set's growth at its peak over one read, measured in a child process so that
// the runs before it do not count.
double peak_growth_mib(const Read& read, std::uint64_t total) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        const std::uint64_t before = kib_of("VmRSS");
        {
            Connection connection(total);
            benchmark::DoNotOptimize(read(connection));
        }
        const std::uint64_t growth = kib_of("VmHWM") - before;
        [[maybe_unused]] const auto written = ::write(pipe_fds[1], &growth, sizeof growth);
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::uint64_t growth = 0;
    const bool got = ::read(pipe_fds[0], &growth, sizeof growth) == sizeof growth;
    ::close(pipe_fds[0]);
    ::waitpid(child, nullptr, 0);
    return got ? static_cast<double>(growth) / 1024 : -1;
}

void run(benchmark::State& state, const Read& read) {
    for (auto _ : state) {
        state.PauseTiming();
        Connection connection(million);
        state.ResumeTiming();
        benchmark::DoNotOptimize(read(connection));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(million));
    state.counters["peak_MiB"] = peak_growth_mib(read, million);
}

// The client: a million accesses asked for exactly, or with no bound at all.
void next_n_million(benchmark::State& state) {
    run(state, [](Connection& c) { return c.client_query().next_n(million).size(); });
}

void next_n_unbounded(benchmark::State& state) {
    run(state, [](Connection& c) { return c.client_query().next_n(std::numeric_limits<std::uint64_t>::max()).size(); });
}

// The baseline: both batches sent before the first wait, each answer's row ids summed
// where the message holds them, nothing converted or kept.
void raw_batches_million(benchmark::State& state) {
    run(state, [](Connection& c) {
        std::vector<capnp::RemotePromise<gen::memhist::Query::NextNResults>> answers;
        for (std::uint64_t asked = 0; asked < million; asked += batch) {
            auto request = c.raw_query().nextNRequest();
            request.setN(batch);
            answers.push_back(request.send());
        }
        std::uint64_t sum = 0;
        for (auto& answer : answers) {
            for (const auto access : answer.wait(c.wait_scope()).getAccesses()) sum += access.getRowid();
        }
        return sum;
    });
}

BENCHMARK(raw_batches_million)->Unit(benchmark::kMillisecond);
BENCHMARK(next_n_million)->Unit(benchmark::kMillisecond);
BENCHMARK(next_n_unbounded)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
