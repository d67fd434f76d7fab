// The reader's cost per byte on the largest answers a classic service sends, lists of
// memory accesses, beside a plain copy of the same bytes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "extracted/memory_history.h"
#include "util/codec.h"

namespace {

using tormo::extracted::memory_access;

std::string memory_access_bytes(std::int64_t count) {
    std::vector<memory_access> accesses(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < accesses.size(); ++i) {
        auto& access = accesses[i];
        access.run_id = 1;
        access.timestamp = i;
        access.instruction_index = i * 3;
        access.logical = tormo::extracted::VirtualAddress(0x7FFF0000 + i * 8);
        access.physical = tormo::extracted::PhysicalAddress(0x1000 + i * 8);
        access.size = 8;
        access.type = memory_access::access_type::write;
        access.content = i * 0x0101010101;
        access.tsc = i * 7;
    }
    tormo::util::serializer_string out;
    tormo::util::serialize(out, accesses);
    return out.stream().str();
}

void read_memory_accesses(benchmark::State& state) {
    const std::string bytes = memory_access_bytes(state.range(0));
    for (auto _ : state) {
        // As a classic answer is read: a reader over a copy of the bytes, then the list.
        tormo::util::deserializer_string in(bytes);
        std::vector<memory_access> accesses;
        tormo::util::deserialize(in, accesses);
        benchmark::DoNotOptimize(accesses.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void copy_memory_access_bytes(benchmark::State& state) {
    const std::string bytes = memory_access_bytes(state.range(0));
    std::vector<char> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(read_memory_accesses)->Arg(1000)->Arg(100000);
BENCHMARK(copy_memory_access_bytes)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
