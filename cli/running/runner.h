// Running the module's commands on a simulated host, and what each run left
// in the host's records.
#pragma once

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
    bool breached() const;
    // Something of the selection mode's kind (points, edges, else polygons)
    // is selected in the foreground once the commands have run: what a check
    // for irregular polygons (or faces, ...) calls a finding.
    bool found(int32_t selectionMode) const;
};

// Runs the commands in order on one loaded module, so that what the module
// keeps between runs (the random generator) carries on as in the host.
// Every name must be one of the module's commands.
RunReport runCommands(const sim::Module &module, sim::Host &host, const std::vector<std::string> &commands);

// The dialog's label that shows the count (the text line), or else the first.
std::string dialogLabel(const sim::DialogRecord &dialog);

}  // namespace cli
