// The irregular test on one polygon of 100,000 vertices, all distinct or
// with one named twice near its end: the case the pair test would make
// quadratic. Reported per vertex.
#include <chrono>

#include "bench/bench_support.h"

namespace benchsupport {

namespace {

sim::Mesh onePolygon(uint32_t size, bool repeat)
{
    sim::Mesh mesh;
    mesh.reserve(size, 1, size);
    sim::PolygonSpec spec;
    spec.vertices.resize(size);
    for (uint32_t i = 0; i < size; ++i) spec.vertices[i] = mesh.addPoint(static_cast<float>(i), 0.0f, 0.0f);
    if (repeat) spec.vertices[size - 2] = spec.vertices[1];
    mesh.addPolygon(std::move(spec));
    return mesh;
}

void benchIrregularOnePolygon(benchmark::State &state, bool repeat)
{
    const uint32_t size = 100000;
    sim::Host host(onePolygon(size, repeat));
    double total = 0;
    for (auto _ : state) {
        host.clearRecords();
        auto start = std::chrono::steady_clock::now();
        std::optional<int32_t> result = module().run("Sel_IrregulaPol", host);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        total += took.count();
        if (result != 0 || !host.breaches().empty()) state.SkipWithError("Sel_IrregulaPol did not run clean");
    }
    if (state.iterations() > 0) state.counters["ns/vertex"] = total * 1e9 / double(state.iterations()) / size;
}

}  // namespace

void registerToolBenchmarks()
{
    rounds(benchmark::RegisterBenchmark("one polygon of 100000 vertices/Sel_IrregulaPol/distinct",
                                        [](benchmark::State &state) { benchIrregularOnePolygon(state, false); }));
    rounds(benchmark::RegisterBenchmark("one polygon of 100000 vertices/Sel_IrregulaPol/one repeat",
                                        [](benchmark::State &state) { benchIrregularOnePolygon(state, true); }));
}

}  // namespace benchsupport
