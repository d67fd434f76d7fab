#pragma once
// What every feature client shares: the body that holds a capability and the connection it
// waits on, and the check that the connection is still open before either is touched.
//
// Writing a feature client X on it:
// - x.h: the handle `class X` owning `std::unique_ptr<impl::X>`, with a constructor from that
//   pointer, move construction and assignment and a destructor defined in x.cpp (the body is
//   incomplete in the header), and no generated type in sight but the typed answers that an
//   operation hands back whole.
// - x_impl.h: `class impl::X final : public FeatureBody<gen::X> { using FeatureBody::FeatureBody; };`
//   (a body with more to hold, such as a callback capability, adds members there).
// - x.cpp: each operation takes `body_of(impl_)`, builds its request on `body.client()`, and
//   waits on `body.wait_scope()` through `interruptible_wait()` or `wait()` (wait.h), or not
//   at all when it pipelines. A capability taken from an answer becomes a new body with `body.derive<...>`,
//   so it checks the same connection; a narrowing puts the pipelined capability in place
//   with `body.replace`.
// - The accessor in CapnpClient: one line through CapnpClientImpl::feature (client_impl.h),
//   which sends the request, waits as the feature's way of waiting says and gives nothing
//   for a null capability, or through pipelined_feature when it does not wait. An accessor
//   of more steps (a second request on the answer, or the debugger answer kept by the
//   connection) builds its body itself with CapnpClientImpl::link.
// - Tests reach the body through x_impl.h: tests/cpp/network/local_server.h serves a feature
//   object from a server object of the test for answers no well-behaved server sends.
//
// A connection that closes (disconnect, connect to another server, destruction) first makes
// its feature objects drop their capabilities; their next operation throws the not-connected
// text of the accessor that made them instead of reaching a wait scope that is gone.

#include <functional>
#include <list>
#include <memory>
#include <stdexcept>
#include <utility>

#include <capnp/capability.h>
#include <kj/async.h>

namespace tormo::network {

// What a connection shares with the feature objects it made: its wait scope while it is
// open, and how to make each of them let go of its capabilities when it closes (the RPC
// client cannot be torn down while capabilities of its connection are still held).
class ConnectionScope {
public:
    using Release = std::function<void()>;

    // While it lives, `release` runs when the connection closes: it drops capabilities.
    class Enrolment {
    public:
        Enrolment(std::shared_ptr<ConnectionScope> scope, Release release)
            : scope_(std::move(scope)),
              release_(std::move(release)),
              at_(scope_->enrolled_.insert(scope_->enrolled_.end(), this)) {}
        Enrolment(const Enrolment&) = delete;
        Enrolment& operator=(const Enrolment&) = delete;
        ~Enrolment() {
            if (listed_) scope_->enrolled_.erase(at_);
        }

    private:
        friend class ConnectionScope;
        std::shared_ptr<ConnectionScope> scope_;
        Release release_;
        std::list<Enrolment*>::iterator at_;
        bool listed_ = true;
    };

    explicit ConnectionScope(kj::WaitScope& scope) : scope_(&scope) {}
    ConnectionScope(const ConnectionScope&) = delete;
    ConnectionScope& operator=(const ConnectionScope&) = delete;

    // Null once the connection is closed.
    kj::WaitScope* wait_scope() const { return scope_; }

    // Run by the connection as it closes, while its RPC client still exists: the feature
    // objects drop their capabilities and refuse to run from then on. A release may end
    // other feature objects (a search's callbacks own the caller's object), whose
    // enrolments then leave the list: each is taken out before it runs.
    void close() {
        scope_ = nullptr;
        while (!enrolled_.empty()) {
            Enrolment* next = enrolled_.front();
            enrolled_.pop_front();
            next->listed_ = false;
            next->release_();
        }
    }

private:
    kj::WaitScope* scope_;
    std::list<Enrolment*> enrolled_;
};

// A feature object's link to its connection, with the text to throw once it is closed.
class ConnectionLink {
public:
    ConnectionLink(std::shared_ptr<ConnectionScope> scope, const char* not_connected_message)
        : scope_(std::move(scope)), not_connected_message_(not_connected_message) {}

    // The wait scope, or std::runtime_error with the not-connected text once the connection
    // has closed.
    kj::WaitScope& wait_scope() const {
        kj::WaitScope* scope = scope_->wait_scope();
        if (scope == nullptr) throw std::runtime_error(not_connected_message_);
        return *scope;
    }
    void check_open() const { (void)wait_scope(); }
    // The wait scope while the connection is open, null once it has closed.
    kj::WaitScope* open_wait_scope() const noexcept { return scope_->wait_scope(); }

    using Enrolment = ConnectionScope::Enrolment;
    Enrolment enrol(ConnectionScope::Release release) const { return {scope_, std::move(release)}; }

private:
    std::shared_ptr<ConnectionScope> scope_;
    const char* not_connected_message_;
};

// The body of a feature object: the generated client of one capability, then the link to
// the connection that every request of the feature waits on.
template <class Interface>
class FeatureBody {
public:
    using Client = typename Interface::Client;

    FeatureBody(Client client, ConnectionLink connection)
        : client_(kj::mv(client)),
          connection_(std::move(connection)),
          enrolment_(connection_.enrol([this] { client_ = nullptr; })) {}
    FeatureBody(const FeatureBody&) = delete;
    FeatureBody& operator=(const FeatureBody&) = delete;

    // The capability to build a request on; throws once the connection is closed.
    Client& client() {
        connection_.check_open();
        return client_;
    }
    kj::WaitScope& wait_scope() const { return connection_.wait_scope(); }

    // Puts a narrower capability in place of this one (the previous one is released).
    void replace(Client narrower) { client_ = kj::mv(narrower); }

    // The body of a capability taken from one of this feature's answers, on the same
    // connection.
    template <class Body, class OtherClient, class... Extra>
    std::unique_ptr<Body> derive(OtherClient&& client, Extra&&... extra) const {
        return std::make_unique<Body>(kj::fwd<OtherClient>(client), connection_, std::forward<Extra>(extra)...);
    }

protected:
    const ConnectionLink& connection() const { return connection_; }

private:
    Client client_;
    ConnectionLink connection_;
    ConnectionLink::Enrolment enrolment_;
};

// The body of a handle, or std::logic_error for a handle that was moved from.
template <class Body>
Body& body_of(const std::unique_ptr<Body>& body) {
    if (body == nullptr) throw std::logic_error("Use of a moved-from feature object");
    return *body;
}

}  // namespace tormo::network
