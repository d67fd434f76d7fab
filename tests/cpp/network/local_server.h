#pragma once
// Feature clients against server objects of the test's own process, on an event loop of the
// test's own: for answers that no well-behaved server sends (unknown enumerants, union tags
// out of range, missing structs, lists that claim more than their bytes carry).
//
// The RPC library runs one event loop per thread, so a test uses either this or a
// connection to the stand-in, never both at once.

#include <memory>
#include <utility>

#include <kj/async.h>

#include "capnp/client/src/feature.h"

namespace tormo::network::test {

class LocalServer {
public:
    // The not-connected text of the feature objects made here, once close() has run.
    static constexpr const char* closed_message = "Attempt to use a closed local connection";

    // A feature object whose body holds a capability on `server`.
    template <class Handle, class Body, class Server>
    Handle serve(kj::Own<Server> server) {
        return Handle(std::make_unique<Body>(typename Body::Client(kj::mv(server)), link()));
    }

    ConnectionLink link() const { return {features_, closed_message}; }
    kj::WaitScope& wait_scope() { return scope_; }
    // As a connection that closes: the feature objects made here refuse to run from now on.
    void close() { features_->close(); }

    ~LocalServer() { close(); }

private:
    kj::EventLoop loop_;
    kj::WaitScope scope_{loop_};
    std::shared_ptr<ConnectionScope> features_ = std::make_shared<ConnectionScope>(scope_);
};

}  // namespace tormo::network::test
