#pragma once
// For tests of the notification thread: a journal that its callbacks write on that thread and
// the test reads on its own, with bounded waits, a bounded wait until the stand-in counts the
// subscribers a notification connection made, and a thread that notes the locks set free.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "capnp/client/src/client.h"
#include "tests/cpp/network/standin_process.h"

namespace tormo::network::test {

// Long enough for a busy machine; reached only when a notification never comes.
inline constexpr auto notification_timeout = std::chrono::seconds(20);

class Journal {
public:
    void add(std::string line) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(std::move(line));
        }
        changed_.notify_all();
    }

    // The lines so far, once there are at least `count` of them or the time-out passed.
    std::vector<std::string> wait_for(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, notification_timeout, [&] { return lines_.size() >= count; });
        return lines_;
    }

    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// Whether the stand-in counts `expected` subscribers at `path` of its counts ("Bookmarks",
// "MemoryWatchers", "Sessions.<name>"; an interface nobody asked for counts 0) before the
// time-out.
inline bool await_subscribers(StandinProcess& server, const std::string& path, int expected) {
    const auto deadline = std::chrono::steady_clock::now() + notification_timeout;
    do {
        const auto counts = server.command(R"({"cmd": "subscribers"})").get_child("subscribers");
        if (counts.get<int>(path, 0) == expected) return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// Starts `client`'s notification thread with callbacks that write "bookmark released ID" and
// "watcher released ID", and whether it subscribed to both before the time-out. A lock whose
// holder closed its connection is free once the server says so: no call on that connection
// can be answered after the release any more.
inline bool note_lock_releases(CapnpClient& client, StandinProcess& server, Journal& journal) {
    NetworkPushCallbacks callbacks;
    callbacks.bookmark_callbacks.on_bookmark_lock_released = [&journal](std::uint64_t id) {
        journal.add("bookmark released " + std::to_string(id));
    };
    callbacks.memory_watcher_callbacks.on_watcher_lock_released = [&journal](std::uint64_t id) {
        journal.add("watcher released " + std::to_string(id));
    };
    client.enable_push(std::move(callbacks));
    return await_subscribers(server, "Bookmarks", 1) && await_subscribers(server, "MemoryWatchers", 1);
}

// Standard error, redirected into a pipe while this lives, for what the notification thread
// reports there.
class StderrCapture {
public:
    StderrCapture() {
        int ends[2];
        if (::pipe(ends) != 0) throw std::runtime_error("pipe");
        read_end_ = ends[0];
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    ~StderrCapture() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(read_end_);
    }

    // The first line written, without its newline; empty when none came before the time-out.
    std::string await_line() {
        const auto deadline = std::chrono::steady_clock::now() + notification_timeout;
        std::string text;
        while (text.find('\n') == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{read_end_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return {};
            char buffer[256];
            const auto got = ::read(read_end_, buffer, sizeof buffer);
            if (got <= 0) return {};
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text.substr(0, text.find('\n'));
    }

private:
    int read_end_ = -1;
    int saved_ = -1;
};

// Standard error, redirected into a file while this lives: for reports too many to wait for
// one by one, which would fill a pipe nobody reads yet.
class StderrToFile {
public:
    StderrToFile() : file_(std::tmpfile()) {
        if (file_ == nullptr) throw std::runtime_error("tmpfile");
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    StderrToFile(const StderrToFile&) = delete;
    StderrToFile& operator=(const StderrToFile&) = delete;
    ~StderrToFile() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        std::fclose(file_);
    }

    // What was written so far.
    std::string text() {
        std::fflush(stderr);
        std::string written;
        char buffer[4096];
        std::rewind(file_);
        while (const auto got = std::fread(buffer, 1, sizeof buffer, file_)) written.append(buffer, got);
        return written;
    }

private:
    std::FILE* file_;
    int saved_ = -1;
};

}  // namespace tormo::network::test
