#pragma once
// What a process made by fork() does with the connections it inherits.
//
// fork() copies the calling thread into the child, and the whole table of descriptors: the
// sockets of the parent's connections, and the epoll instance and wake-up descriptors of their
// event loops, are then open in both processes, the very kernel objects the parent goes on
// using. A child that ran an inherited loop would take the parent's events and answer the
// parent's calls; one that tore it down would remove the parent's sockets from the epoll
// instance they share. So, in the child, at once (in the fork's own child handler):
// - every descriptor of a connection or loop made before the fork is closed: the child's copy
//   only, with no shutdown and no message. The parent's copies keep the open sockets, and with
//   them their registrations in the shared epoll instance, which go only when the last copy
//   closes; the server sees a connection close as soon as the parent closes it. Closed, the
//   epoll instance cannot be reached from the child any more, so no teardown there can change
//   the parent's registrations;
// - a wait of the forking thread (a fork in a callback that the wait runs) ends at its loop's
//   next turn, before the loop does anything else (wait.h);
// - what the child inherited is kept as it is, never run and never destroyed: its descriptor
//   numbers may be the child's own files by then.

#include <cstdint>
#include <vector>

namespace tormo::network::forks {

// The forks between the first process that used the client and the calling process: it
// moves in a child only, so a process sees a change of it as "I am a child of the process
// that made this".
unsigned behind() noexcept;

// Descriptors that a child closes at its fork, from construction until destruction. Destroy
// it before closing them: a child must never close a number that has been given again.
class ClosedInChild {
public:
    explicit ClosedInChild(std::vector<int> descriptors);
    ClosedInChild(const ClosedInChild&) = delete;
    ClosedInChild& operator=(const ClosedInChild&) = delete;
    ~ClosedInChild();

private:
    std::uint64_t id_;
};

// The descriptors of the event loop that watches `socket` (its epoll instance and the wake-up
// and signal descriptors registered there), found in /proc; empty when they cannot be found.
std::vector<int> loop_descriptors(int socket);

}  // namespace tormo::network::forks
