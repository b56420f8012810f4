// The simulated host's own costs on a grid of a million quads: deriving the
// edges, one pass of each kind of scan, and selecting by surface name, so
// that the commands' benchmarks measure the module and not the host.
#include <benchmark/benchmark.h>

#include <string>

#include "sim/sim.h"

namespace {

sim::Mesh quadGrid(uint32_t side, uint32_t surfaceNames)
{
    sim::Mesh mesh;
    mesh.reserve(size_t(side + 1) * (side + 1), size_t(side) * side);
    for (uint32_t y = 0; y <= side; ++y)
        for (uint32_t x = 0; x <= side; ++x) mesh.addPoint(float(x), float(y), 0.0f);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            uint32_t a = y * (side + 1) + x;
            sim::PolygonSpec spec;
            spec.vertices = {a, a + 1, a + side + 2, a + side + 1};
            spec.surface = "surface" + std::to_string((y * side + x) % surfaceNames);
            spec.selected = x % 3 == 0;
            mesh.addPolygon(std::move(spec));
        }
    }
    return mesh;
}

void BM_DeriveEdges(benchmark::State &state)
{
    const sim::Mesh grid = quadGrid(uint32_t(state.range(0)), 8);
    for (auto _ : state) {
        state.PauseTiming();
        sim::Mesh mesh = grid;
        state.ResumeTiming();
        benchmark::DoNotOptimize(mesh.edgeCount());
    }
    state.counters["polygons"] = double(grid.polygonCount());
}
BENCHMARK(BM_DeriveEdges)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Which scan the routine below runs; set by each benchmark before it runs.
int scanKind = 0;
int64_t visited = 0;

int32_t countFast(void *, ElementId)
{
    ++visited;
    return 0;
}

int32_t countClassic(void *, const PolygonInfo *)
{
    ++visited;
    return 0;
}

int32_t countClassicEdge(void *, const EdgeInfo *)
{
    ++visited;
    return 0;
}

int32_t scanOnce(int32_t, GlobalLookup, CommandInterface *commands, void *)
{
    EditSession *session = commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    EditState s = session->state;
    switch (scanKind) {
    case 0: session->fastScanPolygons(s, countFast, nullptr, 1, 0); break;
    case 1: session->fastScanPolygons(s, countFast, nullptr, 1, 1); break;
    case 2: session->scanPolygons(s, countClassic, nullptr, 1); break;
    case 3: session->scanEdges(s, countClassicEdge, nullptr, 1); break;
    default: break;
    }
    session->finishEdit(s, FINISH_DISCARD, 0);
    return 0;
}

void BM_Scan(benchmark::State &state)
{
    sim::Host host(quadGrid(1000, 8));
    host.mesh().edgeCount();
    scanKind = int(state.range(0));
    for (auto _ : state) {
        visited = 0;
        sim::runActivation(scanOnce, host);
        benchmark::DoNotOptimize(visited);
        state.PauseTiming();
        host.clearRecords();
        state.ResumeTiming();
    }
    state.counters["visited"] = double(visited);
}
// 0: fast polygons, all; 1: fast polygons, selected only; 2: classic polygons; 3: classic edges.
BENCHMARK(BM_Scan)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

int32_t selectEverySurface(int32_t, GlobalLookup, CommandInterface *commands, void *)
{
    int32_t code = commands->lookupCommand(commands->handle, "SEL_POLYGON");
    for (int64_t n = 0; n < visited; ++n) {
        std::string name = "surface" + std::to_string(n);
        HostValue args[3] = {hostString("SET"), hostString("SURFACE"), hostString(name.c_str())};
        commands->executeCommand(commands->handle, code, 3, args, 1, nullptr);
    }
    return 0;
}

// "SEL_POLYGON" "SET" "SURFACE" once per distinct name, with names converted
// to the ANSI code page (a build above 2285): the cost follows the polygons
// selected, not the number of names.
void BM_SelectBySurface(benchmark::State &state)
{
    const auto names = uint32_t(state.range(0));
    const sim::Mesh grid = quadGrid(1000, names);
    sim::Host host(grid);
    for (auto _ : state) {
        state.PauseTiming();
        host.mesh() = grid;
        host.clearRecords();
        visited = names;
        state.ResumeTiming();
        sim::runActivation(selectEverySurface, host);
    }
    state.counters["names"] = double(names);
}
BENCHMARK(BM_SelectBySurface)->Arg(8)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
