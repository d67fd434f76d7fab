#include "capnp/client/src/forks.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "capnp/client/src/wait.h"

namespace tormo::network::forks {

namespace {

std::atomic<unsigned> forks_behind{0};

// The descriptors a child closes, by registration. The fork's handlers hold the lock across
// fork(), so that the child finds the list whole; nothing else waits while holding it.
struct Registry {
    std::mutex lock;
    std::map<std::uint64_t, std::vector<int>> closed_in_child;
    std::uint64_t next_id = 1;
};

// Never destroyed: a fork may come while the process exits.
Registry& registry() {
    static auto* const kept = new Registry();
    return *kept;
}

void before_fork() { registry().lock.lock(); }

void after_fork_in_parent() { registry().lock.unlock(); }

void after_fork_in_child() {
    forks_behind.fetch_add(1, std::memory_order_relaxed);
    auto& inherited = registry();
    for (const auto& [id, descriptors] : inherited.closed_in_child) {
        for (const int descriptor : descriptors) ::close(descriptor);
    }
    inherited.closed_in_child.clear();
    inherited.lock.unlock();
    detail::end_wait_in_child();
}

void handle_forks() {
    static const int handling = ::pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
    if (handling != 0) throw std::system_error(handling, std::generic_category(), "pthread_atfork");
}

// The targets an epoll instance watches, as (descriptor, inode), from its /proc entry.
std::vector<std::pair<int, unsigned long>> watched_by(const std::filesystem::path& epoll_info) {
    std::vector<std::pair<int, unsigned long>> watched;
    std::ifstream info(epoll_info);
    for (std::string line; std::getline(info, line);) {
        if (!line.starts_with("tfd:")) continue;
        std::istringstream fields(line.substr(4));
        int descriptor = -1;
        fields >> descriptor;
        const auto inode = line.find("ino:");
        if (inode == std::string::npos) continue;
        watched.emplace_back(descriptor, std::stoul(line.substr(inode + 4), nullptr, 16));
    }
    return watched;
}

std::string link_of(const std::filesystem::path& descriptor) {
    std::error_code failed;
    auto target = std::filesystem::read_symlink(descriptor, failed);
    return failed ? std::string() : target.string();
}

}  // namespace

unsigned behind() noexcept { return forks_behind.load(std::memory_order_relaxed); }

ClosedInChild::ClosedInChild(std::vector<int> descriptors) {
    handle_forks();
    auto& all = registry();
    const std::scoped_lock held(all.lock);
    id_ = all.next_id++;
    all.closed_in_child.emplace(id_, std::move(descriptors));
}

ClosedInChild::~ClosedInChild() {
    auto& all = registry();
    const std::scoped_lock held(all.lock);
    // Gone already when made before a fork: the child forgot it there.
    all.closed_in_child.erase(id_);
}

// The epoll instance is the one whose /proc entry lists the socket, by number and inode; what
// else it watches that is not a socket belongs to the loop itself.
std::vector<int> loop_descriptors(int socket) {
    struct stat socket_status{};
    if (::fstat(socket, &socket_status) != 0) return {};
    const std::filesystem::path self("/proc/self");
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(self / "fd", failed)) {
        if (link_of(entry.path()) != "anon_inode:[eventpoll]") continue;
        const int epoll = std::stoi(entry.path().filename().string());
        const auto watched = watched_by(self / "fdinfo" / entry.path().filename());
        const auto lists_socket = [&](const auto& target) {
            return target.first == socket && target.second == socket_status.st_ino;
        };
        if (std::ranges::none_of(watched, lists_socket)) continue;
        std::vector<int> descriptors{epoll};
        for (const auto& [descriptor, inode] : watched) {
            if (link_of(self / "fd" / std::to_string(descriptor)).starts_with("anon_inode:")) {
                descriptors.push_back(descriptor);
            }
        }
        return descriptors;
    }
    return {};
}

}  // namespace tormo::network::forks
