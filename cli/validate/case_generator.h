// The cases wextools validate runs: from one seed, a mesh and everything
// else a host can hand a command, the same for every command and every run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim.h"

namespace cli {

// What one activation of a case meets beyond the host's settings.
struct CaseRun {
    int failBeginEdit = 0;                   // the nth beginEdit of the run gives null; 0: none does
    std::vector<sim::DialogScript> dialogs;  // the scripted user's answers, one per panel opened
};

struct GeneratedCase {
    uint64_t seed = 0;
    std::string shape;  // what kind of mesh, for the trace: "fuzz mesh", "empty", "100000 polygons", ...
    sim::Mesh mesh;
    std::optional<uintptr_t> productWord;  // nullopt: "Product Info" absent
    int32_t selectionMode = SELECTION_MODE_POLYGONS;
    std::vector<std::string> absentGlobals;
    uint32_t codePage = 1252;
    std::pair<int32_t, int32_t> desktop{1920, 1080};
    CaseRun run;  // the same for every activation of the case

    // Sets the host up for one activation of the case.
    void applyTo(sim::Host &host) const;
    // One line: the seed, the mesh's shape and counts, the host's settings.
    std::string describe() const;
};

// The case of a seed. Meshes: the fuzzer's small meshes (most seeds), and
// in turn an empty mesh, one polygon, degenerate polygons (of 0 to 3
// vertices, repeated vertices, all on one point), one polygon of 100000
// vertices, 100000 polygons, many layers with each foreground choice, and
// names the ANSI code pages cannot hold, long names and odd bytes. The host:
// builds and major versions on both sides of each threshold the simulated
// host knows, each selection mode, globals taken away; the dialog: each
// answer, out of range, cancel, none at all.
GeneratedCase makeCase(uint64_t seed);

}  // namespace cli
