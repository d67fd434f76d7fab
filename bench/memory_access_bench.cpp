// Reading a list of memory accesses, the largest answers classic services send, beside a
// plain copy of the same bytes into a fresh buffer: the baseline the reader is measured
// against. The stream reader is measured too, for callers that hold a stream.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/canned_answers.h"
#include "extracted/memory_history.h"
#include "util/codec.h"

namespace {

using tormo::extracted::memory_access;

void set_counters(benchmark::State& state, const std::string& bytes) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class Reader>
void decode_with(benchmark::State& state) {
    const std::string bytes = tormo::bench::memory_access_bytes(state.range(0));
    for (auto _ : state) {
        Reader in(bytes);
        std::vector<memory_access> accesses;
        tormo::util::deserialize(in, accesses);
        benchmark::DoNotOptimize(accesses.data());
    }
    set_counters(state, bytes);
}

// As an answer is read: from the bytes where they lie into a fresh list.
void decode_memory_accesses(benchmark::State& state) { decode_with<tormo::util::deserializer_view>(state); }

void decode_memory_accesses_from_string_stream(benchmark::State& state) {
    decode_with<tormo::util::deserializer_string>(state);
}

// The baseline: the same bytes copied into a fresh buffer.
void memcpy_memory_accesses(benchmark::State& state) {
    const std::string bytes = tormo::bench::memory_access_bytes(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<char[]> copy(new char[bytes.size()]);
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
    set_counters(state, bytes);
}

BENCHMARK(decode_memory_accesses)->RangeMultiplier(10)->Range(1, 1000000);
BENCHMARK(decode_memory_accesses_from_string_stream)->RangeMultiplier(10)->Range(1, 1000000);
BENCHMARK(memcpy_memory_accesses)->RangeMultiplier(10)->Range(1, 1000000);

}  // namespace

BENCHMARK_MAIN();
