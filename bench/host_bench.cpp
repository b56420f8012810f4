// The simulated host's own work on the benchmark mesh, through the same
// records the module uses: the unit pass itself, the other scans, the
// host's "SEL_POLYGON" "SET" "SURFACE" for one name and for all 64, and
// deriving the edges, so that the commands' figures can be told apart
// from the host's.
#include <string>

#include "bench/bench_support.h"

namespace benchsupport {

namespace {

int32_t visitNothing(void *, ElementId) { return 0; }
int32_t visitNothingPolygon(void *, const PolygonInfo *) { return 0; }
int32_t visitNothingPoint(void *, const PointInfo *) { return 0; }
int32_t visitNothingEdge(void *, const EdgeInfo *) { return 0; }

enum class Scan { FastAll, FastSelected, ClassicPolygons, ClassicPoints, ClassicEdges, FastEdges };
Scan scanToRun = Scan::FastAll;

int32_t scanOnce(int32_t, GlobalLookup, CommandInterface *commands, void *)
{
    EditSession *session = commands->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    EditState s = session->state;
    switch (scanToRun) {
    case Scan::FastAll: session->fastScanPolygons(s, visitNothing, nullptr, LAYER_SCOPE_FOREGROUND, 0); break;
    case Scan::FastSelected: session->fastScanPolygons(s, visitNothing, nullptr, LAYER_SCOPE_FOREGROUND, 1); break;
    case Scan::ClassicPolygons: session->scanPolygons(s, visitNothingPolygon, nullptr, LAYER_SCOPE_FOREGROUND); break;
    case Scan::ClassicPoints: session->scanPoints(s, visitNothingPoint, nullptr, LAYER_SCOPE_FOREGROUND); break;
    case Scan::ClassicEdges: session->scanEdges(s, visitNothingEdge, nullptr, LAYER_SCOPE_FOREGROUND); break;
    case Scan::FastEdges: session->fastScanEdges(s, visitNothing, nullptr, LAYER_SCOPE_FOREGROUND, 0); break;
    }
    session->finishEdit(s, FINISH_DISCARD, 0);
    return 0;
}

void benchScan(benchmark::State &state, uint32_t log2Quads, Scan scan)
{
    Fixture &f = fixture(log2Quads);
    scanToRun = scan;
    timeRuns(
        state, f, [&] { f.host->clearRecords(); }, [&] { sim::runActivation(scanOnce, *f.host); });
}

// The surface names as a module hands them to a host of build above 2285:
// in the ANSI code page (1252 here).
std::vector<std::string> surfaceNames(uint32_t count)
{
    std::vector<std::string> names;
    for (uint32_t s = 0; s < count; ++s)
        names.push_back(s == 42 ? "Vitr\xE9 42" : std::string("Surface ") + (s < 10 ? "0" : "") + std::to_string(s));
    return names;
}

const std::vector<std::string> *namesToSet = nullptr;

int32_t setSurfaces(int32_t, GlobalLookup, CommandInterface *commands, void *)
{
    int32_t code = commands->lookupCommand(commands->handle, "SEL_POLYGON");
    HostValue args[3] = {hostString("SET"), hostString("SURFACE"), hostString(nullptr)};
    for (const std::string &name : *namesToSet) {
        args[2].text = name.c_str();
        commands->executeCommand(commands->handle, code, 3, args, COMMAND_SELECTION_MODE_USER, nullptr);
    }
    return 0;
}

void benchSetSurface(benchmark::State &state, uint32_t log2Quads, uint32_t names)
{
    Fixture &f = fixture(log2Quads);
    const std::vector<std::string> list = surfaceNames(names);
    namesToSet = &list;
    sim::runActivation(setSurfaces, *f.host);  // builds the index by name, untimed
    timeRuns(
        state, f, [&] { f.reset(); }, [&] { sim::runActivation(setSurfaces, *f.host); });
    if (!f.host->breaches().empty()) state.SkipWithError(f.host->breaches().front().c_str());
}

// Deriving the edges of a mesh that has none derived yet, as the first
// command in edges mode makes the host do.
void benchDeriveEdges(benchmark::State &state, uint32_t log2Quads)
{
    Fixture &f = fixture(log2Quads);
    sim::Mesh pristine(benchmesh::makeBenchMesh(log2Quads).arrays);
    sim::Mesh mesh;
    timeRuns(
        state, f, [&] { mesh = pristine; }, [&] { benchmark::DoNotOptimize(mesh.edgeCount()); });
}

std::string nameOf(uint32_t log2Quads, const char *what) { return sizeLabel(log2Quads).append("/host/").append(what); }

}  // namespace

void registerHostBenchmarks(uint32_t log2Quads)
{
    struct Named {
        const char *name;
        Scan scan;
    };
    for (Named scan :
         {Named{"fast scan, every polygon (the pass)", Scan::FastAll},
          Named{"fast scan, selected polygons", Scan::FastSelected},
          Named{"classic scan, polygons", Scan::ClassicPolygons}, Named{"classic scan, points", Scan::ClassicPoints},
          Named{"fast scan, edges", Scan::FastEdges}, Named{"classic scan, edges", Scan::ClassicEdges}})
        rounds(benchmark::RegisterBenchmark(nameOf(log2Quads, scan.name).c_str(),
                                            [=](benchmark::State &state) { benchScan(state, log2Quads, scan.scan); }));
    for (uint32_t names : {1u, 64u})
        rounds(benchmark::RegisterBenchmark(
            nameOf(log2Quads, names == 1 ? "SEL_POLYGON SET SURFACE, 1 name" : "SEL_POLYGON SET SURFACE, 64 names")
                .c_str(),
            [=](benchmark::State &state) { benchSetSurface(state, log2Quads, names); }));
    rounds(benchmark::RegisterBenchmark(nameOf(log2Quads, "deriving the edges").c_str(),
                                        [=](benchmark::State &state) { benchDeriveEdges(state, log2Quads); }),
           1);
}

}  // namespace benchsupport
