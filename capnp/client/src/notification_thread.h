#pragma once
// The notification thread: a thread of its own with a second connection to the server, whose
// subscribers hand what the server tells (sessions, bookmarks, memory watchers) to the
// program's callbacks. The program's thread steers it through a queue of commands (subscribe
// with a session name and its callbacks, or unsubscribe) and wakes it with a byte on a pipe;
// the thread takes what is queued when it reads a byte: the program never writes what the
// thread may be reading. A command whose byte cannot be written is taken back out of the
// queue unless the thread has taken it already.
//
// Nothing on the thread waits for the server while a command could stop it: a quit, or the
// end of the pipe, ends the thread whatever requests are under way. A failure on the thread
// (the server out of reach, a request refused, the connection lost) is written to standard
// error and ends the thread; the main connection goes on.

#include <cstdint>
#include <memory>
#include <string>

#include <kj/async-io.h>
#include <kj/thread.h>

#include "bookmark.capnp.h"
#include "memory_watcher.capnp.h"
#include "tormo.capnp.h"

#include "capnp/client/src/notifications.h"

namespace tormo::network {

// The queue of what the commands carry, shared by both threads.
class HandOvers;

class NotificationThread {
public:
    NotificationThread() = default;
    NotificationThread(const NotificationThread&) = delete;
    NotificationThread& operator=(const NotificationThread&) = delete;
    // Closes the pipe and joins: the end of input ends the thread.
    ~NotificationThread();

    // Stops a running thread, then starts one that connects to host:port on its own and
    // subscribes to bookmarks and memory watchers; returns at once, without a session.
    void start(kj::AsyncIoProvider& io, kj::WaitScope& scope, const std::string& host, std::uint32_t port,
               NetworkPushCallbacks callbacks);
    // Have the thread subscribe to a session with these callbacks (replacing the previous
    // subscription once the new one is in place), or drop its session subscription. Nothing
    // without a thread; a thread that has ended is reported on standard error.
    void subscribe(kj::WaitScope& scope, std::string session_name, OnPublishCallbacks callbacks);
    void unsubscribe(kj::WaitScope& scope);
    // Writes the quit command, closes the pipe, joins. Never throws and never waits for the
    // server; nothing without a thread.
    void stop(kj::WaitScope& scope) noexcept;

private:
    void command(kj::WaitScope& scope, bool subscribing, std::string session_name, OnPublishCallbacks callbacks);
    void close_and_join() noexcept;

    std::shared_ptr<HandOvers> hand_overs_;
    // Declared so that the pipe closes before the thread is joined.
    kj::Own<kj::Thread> thread_;
    kj::Own<kj::AsyncIoStream> pipe_;
};

// Subscribes callback servers of `callbacks` on the connection of `server`; a null capability
// when the server offers no such feature. The callbacks must outlive the connection.
kj::Promise<gen::Bookmarks::Subscription::Client> bookmark_callbacks_subscribe(gen::TormoServer::Client server,
                                                                               const BookmarkCallbacks& callbacks);
kj::Promise<gen::watcher::MemoryWatchers::Subscription::Client> memory_watcher_callbacks_subscribe(
    gen::TormoServer::Client server, const watcher::MemoryWatcherCallbacks& callbacks);

}  // namespace tormo::network
