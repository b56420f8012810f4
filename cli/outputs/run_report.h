// What a run of the module's commands on one mesh produced, as the running
// side records it and the outputs write it: per command, what the host was
// asked and showed; the selection before and after.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meshio/mesh.h"
#include "sim/sim.h"

namespace cli {

struct RunRecord {
    std::string command;
    int32_t result = 0;
    std::vector<sim::JournalEntry> hostCommands;
    std::vector<sim::Message> messages;
    std::vector<sim::DialogRecord> dialogs;  // in the order shown; the module shows at most one
    std::vector<std::string> breaches;       // the host's rules the module broke in this run
    std::vector<std::string> notServed;      // what the module asked for that the simulated host does not serve
    double milliseconds = 0;                 // how long the command ran
};

struct RunReport {
    std::string input;                       // the mesh file, as named on the command line
    std::vector<meshio::Layer> layers;       // the foreground layers, in file order
    std::vector<meshio::Layer> otherLayers;  // the mesh's layers not in the foreground
    std::vector<RunRecord> runs;
    meshio::Selection before;
    meshio::Selection after;
    // Selected after the runs in the foreground layers: points, polygons, edges.
    std::array<size_t, 3> foregroundSelected{};
    // What the foreground layers hold.
    size_t foregroundPoints = 0, foregroundPolygons = 0;
    // What the reader of the report must not miss: a foreground without
    // polygons, in which the commands had nothing to check; geometry the
    // commands changed.
    std::vector<std::string> warnings;
    // The sizes of the mesh before and after, when the commands changed its
    // geometry: the selection after is then one of the mesh they left,
    // whose indices are not the file's, and no change of it is told.
    struct Geometry {
        size_t pointsBefore = 0, polygonsBefore = 0, pointsAfter = 0, polygonsAfter = 0;
    };
    std::optional<Geometry> geometryChanged;

    bool empty() const { return foregroundPolygons == 0; }

    bool breached() const
    {
        return std::any_of(runs.begin(), runs.end(), [](const RunRecord &run) { return !run.breaches.empty(); });
    }
    // Something of the selection mode's kind (points, edges, else polygons)
    // is selected in the foreground once the commands have run: what a check
    // for irregular polygons (or faces, ...) calls a finding.
    bool found(int32_t selectionMode) const
    {
        if (selectionMode == SELECTION_MODE_POINTS) return foregroundSelected[0] > 0;
        if (selectionMode == SELECTION_MODE_EDGES) return foregroundSelected[2] > 0;
        return foregroundSelected[1] > 0;
    }
};

}  // namespace cli
