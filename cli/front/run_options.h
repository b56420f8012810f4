// The options of wextools run and wextools batch: what the host is like,
// what is selected, how the dialogs are answered, which layers are in front
// (as info takes them too), and (run only) what is written.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/outputs/report.h"
#include "cli/running/layers.h"
#include "cli/running/mesh_run.h"
#include "cli/running/run_mesh.h"

namespace cli {

// --layer N and --layers all|N,M, on every subcommand that reads a mesh: at
// most one of them, each with the same meaning everywhere.
struct LayerArguments {
    std::string layer, layers;
    CLI::Option *layerOption = nullptr, *layersOption = nullptr;
};
// layersHelp says what the layers are for on that subcommand.
void addLayerOptions(CLI::App &app, LayerArguments &arguments, const std::string &layersHelp);
// None when neither was given. Throws UsageError for both, or a text that
// is not the option's form.
std::optional<LayerChoice> checkLayerArguments(const LayerArguments &arguments);

// The texts of the options as given, before they are checked.
struct RunArguments {
    RunOptions options;
    std::string mode = "polygons", view = "front", points, polygons, edges, format;
    LayerArguments layers;
    // Decimal, as every number of the command line.
    std::string build = "3000", major = "10", formatVersion = std::to_string(reportFormatVersion);
    std::string memoryLimit = std::to_string(children::defaultMemoryLimitMiB);
    bool noProductInfo = false;
    std::vector<std::string> answers, dialogs, limits;
    int cancels = 0;
    CLI::App *app = nullptr;
    CLI::Option *pointsOption = nullptr, *polygonsOption = nullptr, *edgesOption = nullptr;
    CLI::Option *answerOption = nullptr, *cancelOption = nullptr, *dialogOption = nullptr;
    bool readsLists = false;  // batch: --limit takes the limits on lists too
};

// --memory-limit MIB: what the module's process may take, 0 none; the
// largest value it takes.
void addMemoryLimitOption(CLI::App &app, std::string &text);
uint64_t parseMemoryLimit(const std::string &text);
constexpr uint64_t maxMemoryLimitMiB = uint64_t{1} << 24;

// The options both subcommands share: module, host, selection, dialogs, layers.
void addHostOptions(CLI::App &app, RunArguments &arguments);
// Those of them that set the host up (module, host, selection, layers), without the dialog answers or --limit.
void addHostSetupOptions(CLI::App &app, RunArguments &arguments);
// Those of run alone: the mesh, the commands, and what it writes.
void addRunOptions(CLI::App &run, RunArguments &arguments);
// What the JSON reports hold, for run and batch: --timings, --format-version.
void addReportOptions(CLI::App &app, RunArguments &arguments);

// Checks every value; throws UsageError for the first that is wrong.
RunOptions checkRunArguments(RunArguments &arguments);

// How the dialog answers are written, for the help of both subcommands.
extern const char *const dialogHelp;

// Refuses an empty file name (an unset variable in a script), which would
// otherwise name no file and do nothing.
const CLI::Validator &nonEmptyFileName();

// --limit KIND=N, repeatable, on the subcommands that read mesh files.
void addLimitOption(CLI::App &app, std::vector<std::string> &texts);
// The readers' limits; with lists, the limits on batch's lists of names too.
meshio::Limits parseLimits(const std::vector<std::string> &texts, ListLimits *lists = nullptr);

}  // namespace cli
