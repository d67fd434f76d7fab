// Paging a memory-history query of a million accesses through next_n, over a two-party RPC
// connection inside this process (client and server share one event loop), beside the same
// batches read off the wire without converting them. Each reports accesses per second and,
// from one run in a fresh process, the growth of the resident set at its peak.

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <capnp/rpc-twoparty.h>
#include <kj/async-io.h>

#include "bench/process_status.h"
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

// The resident set's growth at its peak over one read of the named way, measured in a
// fresh process (this program run with --peak NAME) so that nothing run before counts.
double peak_growth_mib(const char* name) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::execl("/proc/self/exe", "memory_history_bench", "--peak", name, static_cast<char*>(nullptr));
        ::_exit(1);
    }
    ::close(pipe_fds[1]);
    std::string output;
    char chunk[64];
    for (ssize_t got; (got = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0;)
        output.append(chunk, static_cast<std::size_t>(got));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || output.empty()) return -1;
    return static_cast<double>(std::stoull(output)) / 1024;
}

const std::map<std::string, Read>& reads();

void run(benchmark::State& state, const char* name) {
    const Read& read = reads().at(name);
    for (auto _ : state) {
        state.PauseTiming();
        Connection connection(million);
        state.ResumeTiming();
        benchmark::DoNotOptimize(read(connection));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(million));
    state.counters["peak_MiB"] = peak_growth_mib(name);
}

// The ways of reading a million accesses: the client, asked for exactly a million or with
// no bound at all; and, as the baseline, both batches sent before the first wait and each
// answer's row ids summed where the message holds them, nothing converted or kept.
const std::map<std::string, Read>& reads() {
    static const std::map<std::string, Read> ways{
        {"next_n_million", [](Connection& c) { return c.client_query().next_n(million).size(); }},
        {"next_n_unbounded",
         [](Connection& c) { return c.client_query().next_n(std::numeric_limits<std::uint64_t>::max()).size(); }},
        {"raw_batches_million",
         [](Connection& c) {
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
         }},
    };
    return ways;
}

void raw_batches_million(benchmark::State& state) { run(state, "raw_batches_million"); }
void next_n_million(benchmark::State& state) { run(state, "next_n_million"); }
void next_n_unbounded(benchmark::State& state) { run(state, "next_n_unbounded"); }

BENCHMARK(raw_batches_million)->Unit(benchmark::kMillisecond);
BENCHMARK(next_n_million)->Unit(benchmark::kMillisecond);
BENCHMARK(next_n_unbounded)->Unit(benchmark::kMillisecond);

// Run as `--peak NAME`: one read of that way, then the peak growth of the resident set in
// KiB on standard output.
int measure_peak(const std::string& name) {
    const std::uint64_t before = tormo::bench::status_kib("VmRSS");
    {
        Connection connection(million);
        benchmark::DoNotOptimize(reads().at(name)(connection));
    }
    std::printf("%llu\n", static_cast<unsigned long long>(tormo::bench::status_kib("VmHWM") - before));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--peak") return measure_peak(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
