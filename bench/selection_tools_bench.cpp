// Selection tools on large meshes through the simulated host: the irregular
// polygon finder on one huge polygon and on many polygons around the size
// where it switches from the pair test to sorting, and the random resizer
// on a million points.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "sim/sim.h"

namespace {

std::unique_ptr<sim::Module> loadModule(benchmark::State &state)
{
    std::string error;
    std::unique_ptr<sim::Module> module = sim::Module::load(WEXTOOLS_MODULE_PATH, error);
    if (!module) state.SkipWithError(error.c_str());
    return module;
}

// `polygons` rings of `size` vertices over points of their own; with
// `repeat`, each ring names its second vertex again near its end.
sim::Mesh rings(uint32_t polygons, uint32_t size, bool repeat)
{
    sim::Mesh mesh;
    mesh.reserve(static_cast<size_t>(polygons) * size, polygons);
    uint32_t next = 0;
    for (uint32_t p = 0; p < polygons; ++p) {
        sim::PolygonSpec spec;
        spec.vertices.resize(size);
        for (uint32_t i = 0; i < size; ++i) {
            spec.vertices[i] = mesh.addPoint(static_cast<float>(next), static_cast<float>(p), 0.0f);
            ++next;
        }
        if (repeat) spec.vertices[size - 2] = spec.vertices[1];
        mesh.addPolygon(std::move(spec));
    }
    return mesh;
}

void runIrregular(benchmark::State &state, uint32_t polygons, uint32_t size, bool repeat)
{
    auto module = loadModule(state);
    if (!module) return;
    sim::Host host(rings(polygons, size, repeat));
    for (auto _ : state) {
        benchmark::DoNotOptimize(module->run("Sel_IrregulaPol", host));
        host.clearRecords();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * polygons * size);
}

// One polygon of range(0) vertices, range(1) = 1 with one repeat near its end.
void BM_IrregularOnePolygon(benchmark::State &state)
{
    runIrregular(state, 1, static_cast<uint32_t>(state.range(0)), state.range(1) != 0);
}
BENCHMARK(BM_IrregularOnePolygon)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// 20,000 polygons of range(0) vertices, no repeat: the cost per polygon on
// either side of the switch to sorting.
void BM_IrregularManyPolygons(benchmark::State &state)
{
    runIrregular(state, 20000, static_cast<uint32_t>(state.range(0)), false);
}
BENCHMARK(BM_IrregularManyPolygons)->Arg(4)->Arg(8)->Arg(9)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

// A million points, none selected, grown to range(0) selected.
void BM_RandomResizeGrow(benchmark::State &state)
{
    auto module = loadModule(state);
    if (!module) return;
    sim::Mesh mesh;
    const uint32_t points = 1000000;
    mesh.reserve(points, 0);
    for (uint32_t i = 0; i < points; ++i) mesh.addPoint(static_cast<float>(i), 0.0f, 0.0f);
    sim::Host host(std::move(mesh));
    host.setSelectionMode(0);
    for (auto _ : state) {
        state.PauseTiming();
        host.mesh().clearSelection(sim::Kind::Point);
        host.clearRecords();
        host.queueDialog({{sim::DialogStep::Action::Type, static_cast<int32_t>(state.range(0))},
                          {sim::DialogStep::Action::Accept, 0}});
        state.ResumeTiming();
        benchmark::DoNotOptimize(module->run("RandomDeSel", host));
    }
}
BENCHMARK(BM_RandomResizeGrow)->Arg(1000)->Arg(500000)->Arg(999999)->Unit(benchmark::kMillisecond);

}  // namespace
