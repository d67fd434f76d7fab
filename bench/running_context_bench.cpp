// A running context carries the memory pages the client asked for, each page's bytes
// read as one block: its reading cost per page, and the cost of the look-ups, which
// scan the pages in order.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "extracted/running_context.h"
#include "util/codec.h"

namespace {

using tormo::extracted::PhysicalAddress;
using tormo::extracted::running_context;
using tormo::extracted::VirtualAddress;

constexpr std::uint64_t page_size = 4096;

running_context context_with_pages(std::int64_t pages) {
    running_context context;
    for (std::int64_t i = 0; i < pages; ++i) {
        const auto page = static_cast<std::uint64_t>(i);
        tormo::extracted::memory_page_chunk chunk;
        chunk.logical_address = VirtualAddress(0x7FFF0000 + page * page_size);
        chunk.physical_address = PhysicalAddress(0x100000 + page * page_size);
        chunk.bytes.assign(page_size, static_cast<std::uint8_t>(page));
        chunk.size = page_size;
        chunk.paged = true;
        context.memory_pages.push_back(std::move(chunk));
    }
    return context;
}

void read_running_context(benchmark::State& state) {
    tormo::util::serializer_buffer out;
    tormo::util::serialize(out, context_with_pages(state.range(0)));
    const std::string bytes = out.take_bytes();
    for (auto _ : state) {
        // As an answer is read: from the bytes where they lie.
        tormo::util::deserializer_view in(bytes);
        running_context context;
        tormo::util::deserialize(in, context);
        benchmark::DoNotOptimize(context.memory_pages.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The worst case: the address lies in the last page.
void read_byte_from_last_page(benchmark::State& state) {
    const running_context context = context_with_pages(state.range(0));
    const VirtualAddress address(0x7FFF0000 + static_cast<std::uint64_t>(state.range(0) - 1) * page_size + 5);
    for (auto _ : state) benchmark::DoNotOptimize(context.read_byte(address));
}

BENCHMARK(read_running_context)->Arg(1)->Arg(64);
BENCHMARK(read_byte_from_last_page)->Arg(1)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
