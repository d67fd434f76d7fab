// Converting a type description with a million fields, as the client does (room reserved
// for a bounded number of elements, the vector growing past it), beside the same conversion
// with room reserved for the whole count the answer claims. Each reports fields per second;
// their ratio is the cost of not trusting the claimed count.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <capnp/message.h>

#include "capnp/client/src/typeinfo.h"

namespace {

using namespace tormo::network;

constexpr unsigned int field_count = 1000000;

// A struct of a million int fields, built once.
struct WideType {
    WideType() {
        auto description = message.initRoot<gen::typeinfo::MaybeTypeDescription>();
        description.setTypeKind(gen::typeinfo::TypeDescriptionKind::STRUCT_KIND);
        auto fields = description.initFields(field_count);
        for (unsigned int i = 0; i < field_count; ++i) {
            fields[i].setOffset(4 * i);
            fields[i].initType().setTypeKind(gen::typeinfo::TypeDescriptionKind::I32_KIND);
        }
    }

    capnp::MallocMessageBuilder message;
};

gen::typeinfo::MaybeTypeDescription::Reader wide_type() {
    static WideType built;
    return built.message.getRoot<gen::typeinfo::MaybeTypeDescription>().asReader();
}

void Client(benchmark::State& state) {
    const auto wire = wide_type();
    for (auto _ : state) benchmark::DoNotOptimize(typeinfo::unpack(wire));
    state.SetItemsProcessed(state.iterations() * field_count);
}

void WholeCountReservedBaseline(benchmark::State& state) {
    const auto wire = wide_type();
    for (auto _ : state) {
        std::vector<typeinfo::MaybeField> fields;
        fields.reserve(wire.getFields().size());
        for (const auto field : wire.getFields()) fields.push_back(typeinfo::unpack(field));
        benchmark::DoNotOptimize(fields);
    }
    state.SetItemsProcessed(state.iterations() * field_count);
}

BENCHMARK(Client)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeCountReservedBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
