#pragma once
// A memory-history query served from this process, for the tests and the benchmark of
// next_n.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include <kj/async.h>

#include "memory_history.capnp.h"

namespace tormo::network::test {

// A query of this process over `total` accesses (row id i at transition i), which records
// the count of every nextN it receives. `reshape` changes an answer after it is built.
class CannedQuery final : public gen::memhist::Query::Server {
public:
    using Reshape = std::function<void(gen::memhist::Query::NextNResults::Builder)>;

    CannedQuery(std::uint64_t total, std::vector<std::uint64_t>& asked, Reshape reshape = nullptr)
        : total_(total), asked_(asked), reshape_(std::move(reshape)) {}

protected:
    kj::Promise<void> nextN(NextNContext context) override {
        const std::uint64_t n = context.getParams().getN();
        asked_.push_back(n);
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
        return kj::READY_NOW;
    }

private:
    std::uint64_t total_;
    std::uint64_t served_ = 0;
    std::vector<std::uint64_t>& asked_;
    Reshape reshape_;
};

}  // namespace tormo::network::test
