#include "capnp/client/src/notification_thread.h"

#include <algorithm>
#include <deque>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <capnp/message.h>
#include <capnp/rpc-twoparty.h>
#include <kj/debug.h>

#include "session.capnp.h"

#include "capnp/client/src/bookmarks_impl.h"
#include "capnp/client/src/client.h"
#include "capnp/client/src/client_impl.h"
#include "capnp/client/src/memory_watcher_impl.h"
#include "capnp/client/src/util.h"
#include "capnp/client/src/wire.h"

namespace tormo::network {

namespace {

// A byte that says "commands are queued": the thread then takes every one of them.
constexpr kj::byte commands_queued = 'c';
constexpr kj::byte quit_command = 'q';

// What the thread reports, alone on its line.
void report(kj::StringPtr text) noexcept {
    try {
        std::cerr << text.cStr() << std::endl;
    } catch (...) {
    }
}

}  // namespace

// One subscribe or unsubscribe command with what it carries: the kind travels with its
// data, so nothing the pipe loses or repeats can pair a command with another's data.
struct HandOver {
    std::uint64_t ticket = 0;
    bool subscribing = false;
    std::string session_name;
    OnPublishCallbacks callbacks;
};

class HandOvers {
public:
    // Queues a command; its ticket lets the program withdraw it.
    std::uint64_t push(bool subscribing, std::string session_name, OnPublishCallbacks callbacks) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto ticket = ++last_ticket_;
        pending_.push_back({ticket, subscribing, std::move(session_name), std::move(callbacks)});
        return ticket;
    }

    // Removes the command unless the thread took it already; whether it did remove it.
    bool withdraw(std::uint64_t ticket) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto queued = std::find_if(pending_.begin(), pending_.end(),
                                         [ticket](const HandOver& hand_over) { return hand_over.ticket == ticket; });
        if (queued == pending_.end()) return false;
        pending_.erase(queued);
        return true;
    }

    // Every command queued, oldest first.
    std::deque<HandOver> take_all() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(pending_, {});
    }

private:
    std::mutex mutex_;
    std::uint64_t last_ticket_ = 0;
    std::deque<HandOver> pending_;
};

namespace {

// A session's subscriber; every subscriber of the thread serves the thread's current session
// callbacks.
class FunctionSubscriber final : public gen::Sessions::Subscriber::Server {
public:
    explicit FunctionSubscriber(const OnPublishCallbacks& callbacks) : callbacks_(&callbacks) {}

protected:
    kj::Promise<void> onPublishTransition(OnPublishTransitionContext context) override {
        if (callbacks_->on_publish_transition) callbacks_->on_publish_transition(context.getParams().getTransition());
        return kj::READY_NOW;
    }

    kj::Promise<void> onPublishAddress(OnPublishAddressContext context) override {
        const auto params = context.getParams();
        const auto address = params.getAddress();
        if (address.which() != gen::trace::Address::VIRTUAL || !callbacks_->on_publish_address) return kj::READY_NOW;
        callbacks_->on_publish_address(util::unpack_virtual_address(address.getVirtual()), params.getSize(),
                                       params.getAddressName().cStr());
        return kj::READY_NOW;
    }

private:
    const OnPublishCallbacks* callbacks_;
};

// Calls its members whether set or not: an empty one fails that notification alone.
class BookmarkFunctionSubscriber final : public gen::Bookmarks::Subscriber::Server {
public:
    explicit BookmarkFunctionSubscriber(const BookmarkCallbacks& callbacks) : callbacks_(&callbacks) {}

protected:
    kj::Promise<void> bookmarkAdded(BookmarkAddedContext context) override {
        callbacks_->on_bookmark_added(unpack_bookmark(context.getParams().getBookmark()));
        return kj::READY_NOW;
    }

    kj::Promise<void> descriptionEdited(DescriptionEditedContext context) override {
        const auto params = context.getParams();
        callbacks_->on_description_edited(params.getId(), wire::text(params.getNewDescription()));
        return kj::READY_NOW;
    }

    kj::Promise<void> bookmarkDeleted(BookmarkDeletedContext context) override {
        callbacks_->on_bookmark_deleted(context.getParams().getId());
        return kj::READY_NOW;
    }

    kj::Promise<void> bookmarkLockReleased(BookmarkLockReleasedContext context) override {
        callbacks_->on_bookmark_lock_released(context.getParams().getId());
        return kj::READY_NOW;
    }

private:
    const BookmarkCallbacks* callbacks_;
};

// Asks the server for a feature (the request on TormoServer) and subscribes a callback server
// of Subscriber over `callbacks` to it; a null subscription when the server offers none.
template <class Feature, class Subscriber, class Callbacks, class Request>
kj::Promise<typename Feature::Subscription::Client> subscribe_to(Request feature_request, const Callbacks& callbacks) {
    using Subscription = typename Feature::Subscription::Client;
    return feature_request.send().then([&callbacks](auto&& offered) -> kj::Promise<Subscription> {
        if (!offered.hasResult()) return Subscription(nullptr);
        auto request = offered.getResult().subscribeRequest();
        request.setSubscriber(kj::heap<Subscriber>(callbacks));
        return request.send().then([](auto&& subscribed) -> Subscription { return subscribed.getSubscription(); });
    });
}

// The state of the notification thread, alive while it runs. Members are released in reverse
// order: the work under way first, then the subscriptions, the connection, the callbacks
// last (the callback servers may be held by the connection until it goes).
class PushSession {
public:
    PushSession(NetworkPushCallbacks callbacks, std::shared_ptr<HandOvers> hand_overs, kj::AsyncIoStream& pipe)
        : callbacks_(std::move(callbacks)), hand_overs_(std::move(hand_overs)), pipe_(pipe) {}

    // Until the quit command or the end of the pipe; a failure is thrown.
    void run(kj::AsyncIoProvider& io, const std::string& host, std::uint32_t port, kj::WaitScope& scope) {
        auto failure = kj::newPromiseAndFulfiller<void>();
        failed_ = kj::mv(failure.fulfiller);
        after([this, &io, &host, port]() { return open(io, host, port); });
        read_commands().exclusiveJoin(kj::mv(failure.promise)).wait(scope);
    }

private:
    // Runs `step` after the steps before it, in command order.
    void after(kj::Function<kj::Promise<void>()> step) {
        work_ = work_.then(kj::mv(step)).eagerlyEvaluate([this](kj::Exception&& e) { fail(kj::mv(e)); });
    }

    void fail(kj::Exception&& failure) {
        if (failed_->isWaiting()) failed_->reject(kj::mv(failure));
    }

    kj::Promise<void> open(kj::AsyncIoProvider& io, const std::string& host, std::uint32_t port) {
        return io.getNetwork()
            .parseAddress(host, port)
            .then([](kj::Own<kj::NetworkAddress> address) {
                auto connecting = address->connect();
                return connecting.attach(kj::mv(address));
            })
            .then([this](kj::Own<kj::AsyncIoStream> stream) {
                stream_ = kj::mv(stream);
                capnp::ReaderOptions options;
                options.traversalLimitInWords = 0x800000;
                options.nestingLimit = 64;
                network_ = kj::heap<capnp::TwoPartyVatNetwork>(*stream_, capnp::rpc::twoparty::Side::CLIENT, options);
                rpc_ = kj::heap(capnp::makeRpcClient(*network_));
                // A lost connection ends the thread even while it only listens.
                watch_ = network_->onDisconnect()
                             .then([this]() { fail(KJ_EXCEPTION(DISCONNECTED, "Notification connection lost")); },
                                   [this](kj::Exception&& lost) { fail(kj::mv(lost)); })
                             .eagerlyEvaluate(nullptr);
                capnp::MallocMessageBuilder vat_id(1024, capnp::AllocationStrategy::GROW_HEURISTICALLY);
                auto server = vat_id.initRoot<capnp::rpc::twoparty::VatId>();
                server.setSide(capnp::rpc::twoparty::Side::SERVER);
                bootstrap_ = rpc_->bootstrap(server).castAs<gen::TormoServer>();
                sessions_ = bootstrap_.sessionsRequest().send().getResult();
                return bookmark_callbacks_subscribe(bootstrap_, callbacks_.bookmark_callbacks);
            })
            .then([this](gen::Bookmarks::Subscription::Client subscription) {
                bookmark_subscription_ = kj::mv(subscription);
                return memory_watcher_callbacks_subscribe(bootstrap_, callbacks_.memory_watcher_callbacks);
            })
            .then([this](gen::watcher::MemoryWatchers::Subscription::Client subscription) {
                watcher_subscription_ = kj::mv(subscription);
            });
    }

    // Each byte of queued commands takes whatever is queued then (a byte may find nothing,
    // its commands taken by the byte before); the work they start runs in queue order.
    kj::Promise<void> read_commands() {
        return pipe_.tryRead(&command_, 1, 1).then([this](std::size_t read) -> kj::Promise<void> {
            if (read == 0 || command_ == quit_command) return kj::READY_NOW;
            if (command_ == commands_queued) {
                for (auto& hand_over : hand_overs_->take_all()) {
                    after([this, taken = std::move(hand_over)]() mutable { return take(std::move(taken)); });
                }
            }
            return read_commands();
        });
    }

    // Runs between notifications: no callback reads the session callbacks while they change.
    kj::Promise<void> take(HandOver hand_over) {
        session_name_ = std::move(hand_over.session_name);
        session_callbacks_ = std::move(hand_over.callbacks);
        if (!hand_over.subscribing) {
            session_subscriber_ = nullptr;
            session_subscription_ = nullptr;
            return kj::READY_NOW;
        }
        session_subscriber_ = kj::heap<FunctionSubscriber>(session_callbacks_);
        auto request = sessions_.subscribeRequest();
        request.setSession_name(wire::text_of(session_name_));
        request.setSubscriber(session_subscriber_);
        return request.send().then([this](capnp::Response<gen::Sessions::SubscribeResults>&& subscribed) {
            // The previous subscription ends only now that the new one is in place.
            session_subscription_ = subscribed.getSubscription();
        });
    }

    NetworkPushCallbacks callbacks_;
    OnPublishCallbacks session_callbacks_;
    std::string session_name_;
    std::shared_ptr<HandOvers> hand_overs_;
    kj::AsyncIoStream& pipe_;
    kj::byte command_ = 0;
    kj::Own<kj::PromiseFulfiller<void>> failed_;
    kj::Own<kj::AsyncIoStream> stream_;
    kj::Own<capnp::TwoPartyVatNetwork> network_;
    kj::Own<capnp::RpcSystem<capnp::rpc::twoparty::VatId>> rpc_;
    gen::TormoServer::Client bootstrap_ = nullptr;
    gen::Sessions::Client sessions_ = nullptr;
    gen::Sessions::Subscriber::Client session_subscriber_ = nullptr;
    gen::Sessions::Subscription::Client session_subscription_ = nullptr;
    gen::Bookmarks::Subscription::Client bookmark_subscription_ = nullptr;
    gen::watcher::MemoryWatchers::Subscription::Client watcher_subscription_ = nullptr;
    kj::Promise<void> watch_ = kj::READY_NOW;
    kj::Promise<void> work_ = kj::READY_NOW;
};

// The thread's function: nothing leaves it.
void run_push_thread(NetworkPushCallbacks callbacks, std::shared_ptr<HandOvers> hand_overs, const std::string& host,
                     std::uint32_t port, kj::AsyncIoProvider& io, kj::AsyncIoStream& pipe,
                     kj::WaitScope& scope) noexcept {
    try {
        PushSession session(std::move(callbacks), std::move(hand_overs), pipe);
        session.run(io, host, port, scope);
    } catch (const kj::Exception& failure) {
        report(failure.getDescription());
    } catch (const std::exception& failure) {
        report(failure.what());
    } catch (...) {
        report("Unknown failure on the notification thread");
    }
}

}  // namespace

kj::Promise<gen::Bookmarks::Subscription::Client> bookmark_callbacks_subscribe(gen::TormoServer::Client server,
                                                                               const BookmarkCallbacks& callbacks) {
    return subscribe_to<gen::Bookmarks, BookmarkFunctionSubscriber>(server.bookmarksRequest(), callbacks);
}

kj::Promise<gen::watcher::MemoryWatchers::Subscription::Client> memory_watcher_callbacks_subscribe(
    gen::TormoServer::Client server, const watcher::MemoryWatcherCallbacks& callbacks) {
    return subscribe_to<gen::watcher::MemoryWatchers, watcher::impl::MemoryWatcherFunctionSubscriber>(
        server.memoryWatchersRequest(), callbacks);
}

NotificationThread::~NotificationThread() { close_and_join(); }

void NotificationThread::start(kj::AsyncIoProvider& io, kj::WaitScope& scope, const std::string& host,
                               std::uint32_t port, NetworkPushCallbacks callbacks) {
    stop(scope);
    auto hand_overs = std::make_shared<HandOvers>();
    auto started = io.newPipeThread(
        [callbacks = std::move(callbacks), hand_overs, host, port](
            kj::AsyncIoProvider& thread_io, kj::AsyncIoStream& pipe, kj::WaitScope& thread_scope) mutable {
            run_push_thread(std::move(callbacks), std::move(hand_overs), host, port, thread_io, pipe, thread_scope);
        });
    hand_overs_ = std::move(hand_overs);
    thread_ = kj::mv(started.thread);
    pipe_ = kj::mv(started.pipe);
}

void NotificationThread::subscribe(kj::WaitScope& scope, std::string session_name, OnPublishCallbacks callbacks) {
    command(scope, true, std::move(session_name), std::move(callbacks));
}

void NotificationThread::unsubscribe(kj::WaitScope& scope) { command(scope, false, {}, {}); }

void NotificationThread::command(kj::WaitScope& scope, bool subscribing, std::string session_name,
                                 OnPublishCallbacks callbacks) {
    if (pipe_.get() == nullptr) return;
    // Queued before its byte is written: the thread finds it when it reads the byte.
    const auto ticket = hand_overs_->push(subscribing, std::move(session_name), std::move(callbacks));
    try {
        const kj::byte wake = commands_queued;
        pipe_->write(&wake, 1).wait(scope);
    } catch (const kj::Exception& failure) {
        // A failed command leaves nothing behind. Once the thread has taken it (its byte went
        // out before the wait failed), it has not failed.
        if (hand_overs_->withdraw(ticket)) report(failure.getDescription());
    }
}

void NotificationThread::stop(kj::WaitScope& scope) noexcept {
    if (pipe_.get() == nullptr) return;
    try {
        const kj::byte quit = quit_command;
        pipe_->write(&quit, 1).wait(scope);
    } catch (...) {
        // The thread has ended already, or this runs where the loop cannot wait: closing the
        // pipe below ends the thread all the same.
    }
    close_and_join();
}

void NotificationThread::close_and_join() noexcept {
    try {
        pipe_ = nullptr;
    } catch (...) {
    }
    try {
        thread_ = nullptr;
    } catch (...) {
    }
    hand_overs_.reset();
}

void CapnpClient::enable_push(NetworkPushCallbacks callbacks) {
    auto& state = connection(not_connected::enable_push);
    state.notifications.start(state.rpc.io_provider(), state.wait_scope(), state.host, state.port,
                              std::move(callbacks));
}

void CapnpClient::disable_push() {
    auto& state = connection(not_connected::disable_push);
    state.notifications.stop(state.wait_scope());
}

void CapnpClient::subscribe(const char* session_name, OnPublishCallbacks callbacks) {
    auto& state = connection(not_connected::subscribe);
    if (session_name == nullptr) throw std::logic_error("A session name must not be null");
    state.notifications.subscribe(state.wait_scope(), session_name, std::move(callbacks));
}

void CapnpClient::unsubscribe() {
    auto& state = connection(not_connected::unsubscribe);
    state.notifications.unsubscribe(state.wait_scope());
}

}  // namespace tormo::network
