// Each command on a large grid of quads through the simulated host: the
// cost a user waits for on a mesh of a million polygons, host work included.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "sim/sim.h"

namespace {

const char *const surfaces[] = {"Steel", "Glass", "Rubber", "Paint", "Chrome", "Wood", "Cloth", "Café"};
const char *const colors[] = {"Red", "Green", "Blue", "Gray", "White"};

// A grid of side x side quads; every 97th polygon is selected, every 1009th
// names one vertex twice.
sim::Mesh makeGrid(uint32_t side)
{
    sim::Mesh mesh;
    mesh.reserve(size_t(side + 1) * (side + 1), size_t(side) * side);
    for (uint32_t y = 0; y <= side; ++y)
        for (uint32_t x = 0; x <= side; ++x) mesh.addPoint(float(x), float(y), 0.0f, (x + y) % 89 == 0);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            uint32_t index = y * side + x;
            uint32_t a = y * (side + 1) + x;
            sim::PolygonSpec spec;
            spec.vertices = {a, a + 1, a + side + 2, a + side + 1};
            if (index % 1009 == 0) spec.vertices[2] = a;
            spec.type = index % 3 == 0 ? sim::PolygonType::Patch : sim::PolygonType::Face;
            spec.surface = surfaces[index % 8];
            if (index % 5 != 0) spec.part = "part" + std::to_string(index % 40);
            if (index % 7 != 0) spec.color = colors[index % 5];
            spec.selected = index % 97 == 0;
            mesh.addPolygon(std::move(spec));
        }
    }
    return mesh;
}

const sim::Module &module()
{
    static std::unique_ptr<sim::Module> loaded = [] {
        std::string error;
        auto m = sim::Module::load(WEXTOOLS_MODULE_PATH, error);
        if (!m) std::fprintf(stderr, "cannot load the module: %s\n", error.c_str());
        return m;
    }();
    return *loaded;
}

void runCommand(benchmark::State &state, const char *command, int32_t mode)
{
    uint32_t side = uint32_t(state.range(0));
    sim::Host host(makeGrid(side));
    host.setSelectionMode(mode);
    host.mesh().edgeCount();  // derive the edges outside the timed loop
    const sim::Mesh original = host.mesh();
    for (auto _ : state) {
        host.queueDialog({{sim::DialogStep::Action::Type, int32_t(side)}, {sim::DialogStep::Action::Key, 13}});
        benchmark::DoNotOptimize(module().run(command, host));
        state.PauseTiming();
        host.mesh() = original;
        host.clearRecords();
        state.ResumeTiming();
    }
    state.counters["polygons"] = double(side) * side;
}

}  // namespace

#define WEXTOOLS_COMMAND_BENCHMARK(command, mode)                                                          \
    static void BM_##command(benchmark::State &state) { runCommand(state, #command, mode); }              \
    BENCHMARK(BM_##command)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3)

WEXTOOLS_COMMAND_BENCHMARK(TrovaSurf, 1);
WEXTOOLS_COMMAND_BENCHMARK(TrovaPart, 1);
WEXTOOLS_COMMAND_BENCHMARK(TrovaColor, 1);
WEXTOOLS_COMMAND_BENCHMARK(TrovaFace, 1);
WEXTOOLS_COMMAND_BENCHMARK(TrovaSubP, 1);
WEXTOOLS_COMMAND_BENCHMARK(Sel_IrregulaPol, 1);
WEXTOOLS_COMMAND_BENCHMARK(RandomDeSel, 1);
WEXTOOLS_COMMAND_BENCHMARK(DeSelectsAll, 1);
WEXTOOLS_COMMAND_BENCHMARK(DeSelectsCur, 1);

// RandomDeSel in edge mode: about two million edges.
static void BM_RandomDeSelEdges(benchmark::State &state) { runCommand(state, "RandomDeSel", 3); }
BENCHMARK(BM_RandomDeSelEdges)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
