#include "tests/cpp/network/standin_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <boost/property_tree/json_parser.hpp>

// POSIX leaves this declaration to the program. It is passed on so that the child inherits the
// test's environment.
extern char** environ;

namespace tormo::network::test {

namespace {

using namespace std::chrono_literals;

// Python, pycapnp and the schema load take well under a second; the margin is for a busy
// machine running the tests in parallel.
constexpr auto startup_timeout = 30s;
constexpr auto reply_timeout = 20s;
// How long the child may take to leave by itself before it is killed.
constexpr auto exit_timeout = 5s;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("stand-in: " + what); }

[[noreturn]] void fail_errno(const std::string& what) { fail(what + ": " + std::strerror(errno)); }

}  // namespace

// A constructor that throws gets no destructor call, so each failure below has to release what was
// opened so far.
StandinProcess::StandinProcess(const std::vector<std::string>& options) {
    // Writing to a stand-in that died must fail the test, not kill it.
    ::signal(SIGPIPE, SIG_IGN);

    // Named from the child's side: it reads input[0] and writes output[1], and this process keeps
    // the other two ends.
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0) fail_errno("pipe");
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        fail_errno("pipe");
    }

    // Port 0 lets the system choose a free port, so tests can run in parallel.
    std::vector<std::string> arguments{TORMO_TEST_PYTHON, "-m", "standin", "--port", "0"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // The pointers refer to the strings in arguments, which must not change from here until the
    // spawn.
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // The child starts in the source directory, where Python looks for the module named by -m.
    posix_spawn_file_actions_addchdir_np(&actions, TORMO_TEST_SOURCE_DIR);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    // The child's ends are closed here by now, so the child's exit shows as end of file on
    // from_child_.
    to_child_ = input[1];
    from_child_ = output[0];
    if (spawned != 0) {
        // After a failed spawn the pid has no defined value; -1 makes stop() close the pipes and
        // wait for nobody.
        pid_ = -1;
        stop();
        // posix_spawn returns its error instead of setting errno, which fail_errno reads; it is
        // set after stop(), whose calls may change it.
        errno = spawned;
        fail_errno("cannot start " + arguments[0]);
    }

    // A timeout, an early exit and a first line that is no number all end here, with the child
    // stopped before the exception goes on.
    try {
        const std::string line = read_line(startup_timeout);
        port_ = static_cast<unsigned int>(std::stoul(line));
    } catch (...) {
        stop();
        throw;
    }
}

StandinProcess::~StandinProcess() { stop(); }

// Closing its standard input stops the stand-in; one that does not stop in time is killed.
void StandinProcess::stop() noexcept {
    if (to_child_ >= 0) ::close(to_child_);
    to_child_ = -1;
    // Handles and pid go back to -1 once released, so a second call does nothing. The test also
    // matters to waitpid, for which -1 would mean any child.
    if (pid_ > 0) {
        const auto deadline = std::chrono::steady_clock::now() + exit_timeout;
        int status = 0;
        // 0 means still running; the child's exit or an error ends the loop.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        pid_ = -1;
    }
    // Closed last, so that a child still writing while it shuts down does not meet a broken pipe.
    if (from_child_ >= 0) ::close(from_child_);
    from_child_ = -1;
}

std::string StandinProcess::read_line(std::chrono::milliseconds timeout) {
    // One deadline covers the whole call, so output that trickles in without a newline cannot
    // extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The buffer comes first because one read may bring more than a line: from "12\n34" this
        // returns "12" and keeps "34" for the next call.
        if (const auto end = buffered_.find('\n'); end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Needed before poll, which takes a negative timeout as "wait for ever". Less than a
        // millisecond rounds down to 0 and counts as late.
        if (left.count() <= 0) fail("no answer in time");
        pollfd ready{from_child_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno != EINTR) fail_errno("poll");
        // A timeout or an interrupting signal goes round again, and the deadline above decides.
        if (polled <= 0) continue;
        char chunk[4096];
        const ssize_t got = ::read(from_child_, chunk, sizeof chunk);
        if (got < 0 && errno != EINTR) fail_errno("read");
        if (got == 0) fail("exited");
        if (got > 0) buffered_.append(chunk, static_cast<std::size_t>(got));
    }
}

boost::property_tree::ptree StandinProcess::command(const std::string& json) {
    const std::string line = json + "\n";
    // A pipe may take a part of the line only, so writing resumes after the bytes already
    // accepted.
    for (std::size_t written = 0; written < line.size();) {
        const ssize_t done = ::write(to_child_, line.data() + written, line.size() - written);
        if (done < 0 && errno != EINTR) fail_errno("write");
        if (done > 0) written += static_cast<std::size_t>(done);
    }
    const std::string reply_text = read_line(reply_timeout);
    boost::property_tree::ptree reply;
    std::istringstream reply_stream(reply_text);
    boost::property_tree::read_json(reply_stream, reply);
    // The property tree keeps JSON values as text, so true reads as "true"; a reply without "ok"
    // reads as empty and fails too.
    if (reply.get<std::string>("ok", "") != "true") fail(json + " -> " + reply_text);
    return reply;
}

std::vector<StandinRequest> StandinProcess::requests(bool clear) {
    const auto reply = command(std::string(R"({"cmd": "log", "clear": )") + (clear ? "true" : "false") + "}");
    std::vector<StandinRequest> found;
    // An array's elements are children with empty keys in a property tree.
    for (const auto& [unused, entry] : reply.get_child("log")) {
        StandinRequest request{entry.get<std::string>("interface"), entry.get<std::string>("method"), {}, {}, {}};
        if (const auto service = entry.get_optional<std::uint16_t>("service")) {
            request.service = *service;
            request.name = entry.get<std::string>("name");
            // JSON null also arrives as text, and is turned into the empty name promised in the
            // header.
            if (request.name == "null") request.name.clear();
            request.args = entry.get<std::string>("args");
        }
        found.push_back(std::move(request));
    }
    return found;
}

std::vector<StandinRequest> StandinProcess::classic_calls(bool clear) {
    std::vector<StandinRequest> calls;
    for (auto& request : requests(clear)) {
        // Tests whether there is a number, not its value, so service 0 would count. Clearing
        // empties the whole log, including the requests left out here.
        if (request.service) calls.push_back(std::move(request));
    }
    return calls;
}

void StandinProcess::clear_requests() { command(R"({"cmd": "clear-log"})"); }

void StandinProcess::reset() { command(R"({"cmd": "reset"})"); }

boost::property_tree::ptree StandinProcess::facts(const std::string& query_json) {
    // The query is pasted in as it stands, so it must be valid JSON members without braces. The
    // returned tree is a copy, made before the reply goes.
    return command(R"({"cmd": "facts", )" + query_json + "}").get_child("facts");
}

void StandinProcess::add_rule(const std::string& rule_json) { command(R"({"cmd": "rule", )" + rule_json + "}"); }

std::string to_hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    // Unsigned, because a negative char would index before the digits. Byte 0xAF gives 10 and 15,
    // hence "af".
    for (const unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

}  // namespace tormo::network::test
