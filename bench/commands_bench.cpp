// Every command on the benchmark mesh, in every selection mode it serves:
// the attribute and type commands and the irregular finder in polygons
// mode (they read no mode), RandomDeSel growing (1 % to 50 %) and
// shrinking (1 % to 0.5 %) and the clearing commands in points, polygons
// and edges mode. Each run starts from the mesh's own selection.
#include <algorithm>
#include <string>

#include "bench/bench_support.h"

namespace benchsupport {

namespace {

struct Mode {
    const char *name;
    int32_t value;
    sim::Kind kind;
};
const Mode polygonsMode = {"polygons", SELECTION_MODE_POLYGONS, sim::Kind::Polygon};
const Mode everyMode[] = {{"points", SELECTION_MODE_POINTS, sim::Kind::Point},
                          polygonsMode,
                          {"edges", SELECTION_MODE_EDGES, sim::Kind::Edge}};

enum class Resize { None, Grow, Shrink };

// The count RandomDeSel is asked for: half of the mode's elements when
// growing, half of the selected ones when shrinking.
int32_t resizeTarget(const sim::Host &host, sim::Kind kind, Resize resize)
{
    const sim::Mesh &mesh = host.mesh();
    size_t total = kind == sim::Kind::Point     ? mesh.pointCount()
                   : kind == sim::Kind::Polygon ? mesh.polygonCount()
                                                : mesh.edgeCount();
    return static_cast<int32_t>(resize == Resize::Grow ? total / 2 : mesh.selectedCount(kind) / 2);
}

void benchCommand(benchmark::State &state, uint32_t log2Quads, const char *command, Mode mode, Resize resize)
{
    Fixture &f = fixture(log2Quads);
    sim::Host &host = *f.host;
    host.setSelectionMode(mode.value);
    auto prepare = [&] {
        f.reset();
        if (resize != Resize::None)
            host.queueDialog({{sim::DialogStep::Action::Type, resizeTarget(host, mode.kind, resize)},
                              {sim::DialogStep::Action::Key, 13}});
    };
    // A first run, untimed, lets the host build what it builds once (its
    // indices by name, its arrays of pending changes).
    std::string warm = std::string(command) + mode.name;
    if (std::find(f.warmed.begin(), f.warmed.end(), warm) == f.warmed.end()) {
        prepare();
        if (!runCommand(state, f, command)) return;
        f.warmed.push_back(warm);
    }
    timeRuns(state, f, prepare, [&] { runCommand(state, f, command); });
    host.setSelectionMode(SELECTION_MODE_POLYGONS);
}

void add(uint32_t log2Quads, const std::string &label, const char *command, Mode mode, Resize resize)
{
    std::string name = sizeLabel(log2Quads);
    name.append("/").append(label).append("/").append(mode.name);
    rounds(benchmark::RegisterBenchmark(
        name.c_str(), [=](benchmark::State &state) { benchCommand(state, log2Quads, command, mode, resize); }));
}

}  // namespace

void registerCommandBenchmarks(uint32_t log2Quads)
{
    for (const char *command : {"TrovaSurf", "TrovaPart", "TrovaColor", "TrovaFace", "TrovaSubP", "Sel_IrregulaPol"})
        add(log2Quads, command, command, polygonsMode, Resize::None);
    for (const Mode &mode : everyMode) {
        add(log2Quads, "RandomDeSel grow", "RandomDeSel", mode, Resize::Grow);
        add(log2Quads, "RandomDeSel shrink", "RandomDeSel", mode, Resize::Shrink);
    }
    for (const Mode &mode : everyMode) {
        add(log2Quads, "DeSelectsAll", "DeSelectsAll", mode, Resize::None);
        add(log2Quads, "DeSelectsCur", "DeSelectsCur", mode, Resize::None);
    }
}

}  // namespace benchsupport
