#pragma once
// A memory-history query served from this process, for the tests and the benchmark of
// next_n.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <kj/async.h>
#include <kj/debug.h>

#include "memory_history.capnp.h"

namespace tormo::network::test {

// A query of this process over `total` accesses (row id i at transition i), which records
// the count of every nextN it receives. `reshape` changes an answer after it is built;
// `script` tells what becomes of each nextN, by its place among them from 0.
class CannedQuery final : public gen::memhist::Query::Server {
public:
    using Reshape = std::function<void(gen::memhist::Query::NextNResults::Builder)>;

    // A failed call leaves the cursor where it was. A held call moves it at once, as a
    // server that did the work, but its answer leaves only at release().
    enum class Turn { answer, fail, hold };
    using Script = std::function<Turn(std::size_t request)>;
    static constexpr const char* refused = "nextN refused";

    CannedQuery(std::uint64_t total, std::vector<std::uint64_t>& asked, Reshape reshape = nullptr,
                Script script = nullptr)
        : total_(total), asked_(asked), reshape_(std::move(reshape)), script_(std::move(script)) {}

    void release() {
        for (auto& held : held_) held->fulfill();
        held_.clear();
    }

protected:
    kj::Promise<void> nextN(NextNContext context) override {
        const std::uint64_t n = context.getParams().getN();
        const Turn turn = script_ ? script_(asked_.size()) : Turn::answer;
        asked_.push_back(n);
        if (turn == Turn::fail) return KJ_EXCEPTION(FAILED, refused);
        const auto count = static_cast<unsigned int>(std::min(n, total_ - served_));
        auto list = context.getResults().initAccesses(count);
        for (unsigned int i = 0; i < count; ++i) {
            auto access = list[i];
            access.setRowid(served_ + i);
            access.setTransition(served_ + i);
            access.initVirtualAddress().initSome().setLinear(0x600000);
            access.setSize(8);
            access.setOperation(gen::memhist::MemoryAccess::Operation::READ);
        }
        served_ += count;
        if (reshape_) reshape_(context.getResults());
        if (turn == Turn::hold) {
            auto answer = kj::newPromiseAndFulfiller<void>();
            held_.push_back(kj::mv(answer.fulfiller));
            return kj::mv(answer.promise);
        }
        return kj::READY_NOW;
    }

private:
    std::uint64_t total_;
    std::uint64_t served_ = 0;
    std::vector<std::uint64_t>& asked_;
    Reshape reshape_;
    Script script_;
    std::vector<kj::Own<kj::PromiseFulfiller<void>>> held_;
};

}  // namespace tormo::network::test
