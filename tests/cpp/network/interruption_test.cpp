// Ending a wait from the thread's interruption poll: the poll's exception reaches the caller
// unchanged, the promise waited on is kept in flight or dropped as the kind of wait says, and
// an interrupted opening leaves nothing open.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>
#include <kj/async.h>
#include <kj/common.h>

#include "capnp/client/src/client.h"
#include "capnp/client/src/kept_answer.h"
#include "capnp/client/src/rpc_connection.h"
#include "capnp/client/src/wait.h"

namespace tormo::network {
namespace {

struct Interrupted {};

// A loopback port that accepts connections (the kernel completes them) and never answers.
class SilentListener {
public:
    SilentListener() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            ::close(fd_);
            throw std::runtime_error("no listening socket");
        }
        port_ = ntohs(address.sin_port);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    ~SilentListener() { ::close(fd_); }

    unsigned int port() const { return port_; }

    // Whether the next connection made to this port has been closed by its client: read to its
    // end, each read bounded as a hang guard only.
    bool next_connection_closed() const {
        if (!readable(fd_)) return false;
        const int accepted = ::accept(fd_, nullptr, nullptr);
        if (accepted < 0) return false;
        char bytes[4096];
        bool closed = false;
        for (;;) {
            if (!readable(accepted)) break;
            const auto read = ::recv(accepted, bytes, sizeof bytes, 0);
            if (read <= 0) {
                closed = read == 0;
                break;
            }
        }
        ::close(accepted);
        return closed;
    }

private:
    static bool readable(int fd) {
        pollfd ready{fd, POLLIN, 0};
        return ::poll(&ready, 1, 30000) == 1;
    }

    int fd_;
    unsigned int port_ = 0;
};

// The poll of this thread's waits, as the test sets it.
std::function<void()> current_poll;
void run_current_poll() { current_poll(); }

// The thread's event loop, with its timer, held by a connection to a listener that never
// answers: the promises waited on here are the test's own.
class Interruption : public ::testing::Test {
protected:
    Interruption() : rpc_(std::make_unique<RpcConnection>("127.0.0.1", listener_.port(), capnp::ReaderOptions())) {}
    void TearDown() override { set_interruption_poll(nullptr); }

    void poll_with(std::function<void()> poll) {
        current_poll = std::move(poll);
        set_interruption_poll(&run_current_poll);
    }
    kj::WaitScope& scope() { return rpc_->wait_scope(); }

    SilentListener listener_;
    std::unique_ptr<RpcConnection> rpc_;
};

TEST_F(Interruption, APollThatReturnsLetsTheWaitGoOn) {
    auto answer = kj::newPromiseAndFulfiller<int>();
    int polls = 0;
    poll_with([&] {
        if (++polls == 3) answer.fulfiller->fulfill(5);
    });
    EXPECT_EQ(interruptible_wait(kj::mv(answer.promise), scope()), 5);
    EXPECT_EQ(polls, 3);
}

TEST_F(Interruption, TheExceptionOfThePollEndsTheWaitAndDropsThePromise) {
    auto answer = kj::newPromiseAndFulfiller<int>();
    bool dropped = false;
    auto watched = kj::mv(answer.promise).attach(kj::defer([&dropped] { dropped = true; }));
    poll_with([] { throw Interrupted{}; });
    EXPECT_THROW(interruptible_wait(kj::mv(watched), scope()), Interrupted);
    EXPECT_TRUE(dropped);
}

TEST_F(Interruption, AnAnswerKeptInFlightGoesToTheNextWait) {
    auto answer = kj::newPromiseAndFulfiller<int>();
    KeptAnswer<int> kept(kj::mv(answer.promise));
    poll_with([] { throw Interrupted{}; });
    EXPECT_THROW(interruptible_wait(kept.arrival(), scope()), Interrupted);
    EXPECT_THROW(interruptible_wait(kept.arrival(), scope()), Interrupted);
    answer.fulfiller->fulfill(7);
    interruptible_wait(kept.arrival(), scope());
    EXPECT_EQ(kept.take(), 7);
    EXPECT_THROW(kept.take(), std::logic_error);
}

TEST_F(Interruption, AFailureKeptInFlightIsTakenAsTheRpcLibrarysException) {
    KeptAnswer<int> kept(kj::Promise<int>(KJ_EXCEPTION(FAILED, "refused")));
    poll_with([] { throw Interrupted{}; });
    interruptible_wait(kept.arrival(), scope());
    EXPECT_THROW(kept.take(), kj::Exception);
}

TEST_F(Interruption, AnInterruptedOpeningLeavesNothingOpen) {
    SilentListener silent;
    CapnpClient client;
    poll_with([] { throw Interrupted{}; });
    EXPECT_THROW(client.connect("127.0.0.1", silent.port()), Interrupted);
    EXPECT_FALSE(client.is_connected());
    EXPECT_TRUE(silent.next_connection_closed());
}

}  // namespace
}  // namespace tormo::network
