// The options of wextools run and wextools batch: what the host is like,
// what is selected, how the dialogs are answered, which layers are in front,
// and (run only) what is written.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/running/mesh_run.h"
#include "cli/outputs/picture.h"

namespace cli {

struct RunOptions {
    std::string meshPath;
    std::string modulePath;
    RunSettings settings;
    bool json = false;
    bool timings = false;
    std::string savePath;
    std::string picturePath;
    View view = View::Front;
};

// The selection modes by the names --mode gives them, in the order of their
// values: points, polygons, volume, edges.
struct SelectionModeName {
    const char *name;
    int32_t mode;
};
std::span<const SelectionModeName> selectionModeNames();

// The texts of the options as given, before they are checked.
struct RunArguments {
    RunOptions options;
    std::string mode = "polygons", view = "front", points, polygons, edges, layer, layers;
    int64_t build = 3000, major = 10;
    bool noProductInfo = false;
    std::vector<std::string> answers, dialogs, limits;
    int cancels = 0;
    CLI::App *app = nullptr;
    CLI::Option *pointsOption = nullptr, *polygonsOption = nullptr, *edgesOption = nullptr;
    CLI::Option *layerOption = nullptr, *layersOption = nullptr;
    CLI::Option *answerOption = nullptr, *cancelOption = nullptr, *dialogOption = nullptr;
};

// The options both subcommands share: module, host, selection, dialogs, layers.
void addHostOptions(CLI::App &app, RunArguments &arguments);
// Those of them that set the host up (module, host, selection, layers), without the dialog answers or --limit.
void addHostSetupOptions(CLI::App &app, RunArguments &arguments);
// Those of run alone: the mesh, the commands, and what it writes.
void addRunOptions(CLI::App &run, RunArguments &arguments);

// Checks every value; throws UsageError for the first that is wrong.
RunOptions checkRunArguments(RunArguments &arguments);

// How the dialog answers are written, for the help of both subcommands.
extern const char *const dialogHelp;

// --limit KIND=N, repeatable, on the subcommands that read mesh files.
void addLimitOption(CLI::App &app, std::vector<std::string> &texts);
meshio::Limits parseLimits(const std::vector<std::string> &texts);

}  // namespace cli
