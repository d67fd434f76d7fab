// A minimal Tormo server for the benchmarks: it serves what a client needs to connect,
// and classic services with canned answers, so that a benchmark measures the client and
// not the server. The Python stand-in's own round trip would hide the client's cost.
//
// Listens on 127.0.0.1 on a free port, which it prints as one line, and stops by itself
// when its standard input closes (when the benchmark that started it ends, however).
//
//     bench_server [ACCESSES]
//
// Classic answers: memory_get_history_between (9204) answers as many memory accesses as
// the end address of its request says (its offset), replay_read_physical_buffer (48716) as
// many bytes of memory as its size argument says; every other service answers 8 bytes.
//
// Features: what tormo_connection needs to open (a trace, a trace server's kind) and the
// memory history, whose every query serves ACCESSES accesses (a million by default). The
// view is never narrowed here: its filters and order are not served.

#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <capnp/ez-rpc.h>
#include <kj/async-io.h>

#include "bench/canned_answers.h"
#include "classic_ns.capnp.h"
#include "memory_history.capnp.h"
#include "tests/cpp/network/canned_query.h"
#include "tormo.capnp.h"
#include "trace.capnp.h"

namespace {

namespace gen = tormo::network::gen;

constexpr std::uint16_t memory_history_between = 9204;
constexpr std::uint16_t read_physical_buffer = 48716;

class ClassicServices final : public gen::NetworkService::Server {
protected:
    kj::Promise<void> call(CallContext context) override {
        const auto params = context.getParams();
        const std::string& answer = answer_for(params.getServiceId(), params.getService());
        context.getResults().setResult(kj::arrayPtr(reinterpret_cast<const kj::byte*>(answer.data()), answer.size()));
        return kj::READY_NOW;
    }

private:
    const std::string& answer_for(std::uint16_t service, capnp::Data::Reader request) {
        // Both sizes are the request's last 8 bytes.
        std::uint64_t count = 0;
        const bool sized = service == memory_history_between || service == read_physical_buffer;
        if (sized && request.size() >= sizeof count) std::memcpy(&count, request.end() - sizeof count, sizeof count);
        if (count == 0) return eight_bytes_;
        auto& answers = service == memory_history_between ? accesses_ : memory_;
        auto found = answers.find(count);
        if (found == answers.end()) {
            std::string answer;
            if (service == memory_history_between) {
                answer = tormo::bench::memory_access_bytes(count);
            } else {
                answer = std::string(sizeof count, '\0') + std::string(count, '\x5a');
                std::memcpy(answer.data(), &count, sizeof count);
            }
            found = answers.emplace(count, std::move(answer)).first;
        }
        return found->second;
    }

    const std::string eight_bytes_ = std::string(8, '\x2a');
    std::map<std::uint64_t, std::string> accesses_;
    std::map<std::uint64_t, std::string> memory_;
};

// A connection needs a trace to open; none of its calls is served.
class Trace final : public gen::Trace::Server {};

class MemoryHistory final : public gen::memhist::MemoryHistoryView::Server {
public:
    // `asked` outlives every query: a client may drop the view and keep its queries.
    MemoryHistory(std::uint64_t accesses, std::vector<std::uint64_t>& asked) : accesses_(accesses), asked_(asked) {}

protected:
    kj::Promise<void> query(QueryContext context) override {
        context.getResults().setQuery(kj::heap<tormo::network::test::CannedQuery>(accesses_, asked_));
        return kj::READY_NOW;
    }

private:
    std::uint64_t accesses_;
    std::vector<std::uint64_t>& asked_;
};

class Server final : public gen::TormoServer::Server {
public:
    Server(std::uint64_t accesses, std::vector<std::uint64_t>& asked) : accesses_(accesses), asked_(asked) {}

protected:
    kj::Promise<void> networkService(NetworkServiceContext context) override {
        context.getResults().setResult(kj::heap<ClassicServices>());
        return kj::READY_NOW;
    }
    kj::Promise<void> trace(TraceContext context) override {
        context.getResults().setResult(kj::heap<Trace>());
        return kj::READY_NOW;
    }
    kj::Promise<void> memoryHistory(MemoryHistoryContext context) override {
        context.getResults().setResult(kj::heap<MemoryHistory>(accesses_, asked_));
        return kj::READY_NOW;
    }
    // Asked for when a client connects; this server offers none of them, and an absent
    // server kind reads as a trace server.
    kj::Promise<void> sessions(SessionsContext) override { return kj::READY_NOW; }
    kj::Promise<void> debugger(DebuggerContext) override { return kj::READY_NOW; }
    kj::Promise<void> bookmarks(BookmarksContext) override { return kj::READY_NOW; }
    kj::Promise<void> ping(PingContext) override { return kj::READY_NOW; }
    kj::Promise<void> serverInfo(ServerInfoContext) override { return kj::READY_NOW; }
    kj::Promise<void> prototypes(PrototypesContext) override { return kj::READY_NOW; }
    kj::Promise<void> ossi(OssiContext) override { return kj::READY_NOW; }
    kj::Promise<void> stackEvents(StackEventsContext) override { return kj::READY_NOW; }

private:
    std::uint64_t accesses_;
    std::vector<std::uint64_t>& asked_;
};

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t accesses = 1000000;
    try {
        if (argc > 1) accesses = std::stoull(argv[1]);
    } catch (const std::logic_error&) {
        std::cerr << "usage: bench_server [ACCESSES]" << std::endl;
        return 2;
    }
    // Where the canned queries record the count of each nextN (for the tests that use them;
    // nothing reads it here); declared first, so it outlives every query.
    std::vector<std::uint64_t> asked;
    capnp::ReaderOptions options;
    options.traversalLimitInWords = 0x200000000;
    capnp::EzRpcServer server(kj::heap<Server>(accesses, asked), "127.0.0.1", 0, options);
    auto& wait_scope = server.getWaitScope();
    std::cout << server.getPort().wait(wait_scope) << std::endl;

    auto input = server.getLowLevelIoProvider().wrapInputFd(0);
    kj::byte byte;
    while (input->tryRead(&byte, 1, 1).wait(wait_scope) != 0) {
    }
    return 0;
}
