// One mesh run: the host set up as the command line asks (host version,
// selection mode, selection, dialog answers, foreground layers), the
// commands run on it, and the report of what they did.
// wextools run checks one mesh with it, wextools batch many.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/children/runner.h"
#include "cli/running/layers.h"
#include "cli/running/mesh_bridge.h"
#include "cli/running/runner.h"
#include "cli/running/seen_file.h"
#include "meshio/mesh.h"
#include "meshio/meshio.h"
#include "sim/sim.h"

namespace cli {

// The selection modes by the names --mode gives them, in the order of their
// values: points, polygons, volume, edges.
struct SelectionModeName {
    const char *name;
    int32_t mode;
};
std::span<const SelectionModeName> selectionModeNames();

struct RunSettings {
    std::vector<std::string> commands;
    int32_t mode = SELECTION_MODE_POLYGONS;
    std::optional<uintptr_t> productWord;
    std::optional<IndexList> points, polygons;  // replace the file's selection of that kind
    std::optional<std::vector<std::pair<uint32_t, uint32_t>>> edges;
    std::vector<sim::DialogScript> dialogs;
    std::optional<LayerChoice> layers;     // none: every layer
    meshio::Limits limits;                 // what a mesh file may hold
    std::optional<meshio::Format> format;  // read the mesh as this format (--format)
    // What the module's process may take beyond what it starts with, in bytes (--memory-limit); 0: no limit.
    uint64_t memoryLimit = children::defaultMemoryLimitMiB << 20;
};

// What --answer N stands for: type N, then Enter.
sim::DialogScript answerScript(int32_t value);
// What --cancel (or the page's Cancel) stands for.
sim::DialogScript cancelScript();

struct MeshRun {
    RunReport report;
    std::vector<uint32_t> layers;     // the foreground layers, indices into the mesh's layers
    double buildingMilliseconds = 0;  // building the host's mesh and setting the host up
};

// Throws UsageError when a setting does not fit the mesh (a layer it lacks,
// an index past the end, an edge no polygon has). starting, when given, is
// told each command's name before it runs.
MeshRun runOnMesh(const sim::Module &module, const meshio::Mesh &mesh, const std::string &input,
                  const RunSettings &settings, const std::function<void(const std::string &)> &starting = {});
// The same, building the host's mesh from the mesh's own arrays, moved
// rather than copied: the mesh is left with its layers and selection only.
MeshRun runOnMesh(const sim::Module &module, meshio::Mesh &&mesh, const std::string &input, const RunSettings &settings,
                  const std::function<void(const std::string &)> &starting = {});

// The parts of runOnMesh that set the host up, for a program that runs the
// commands one at a time: the host's mesh, with the foreground layers given
// (indices into mesh.layers) and the selection the settings replace (throws
// UsageError as runOnMesh does), and the host's settings (selection mode,
// product word, queued dialog answers; the host's rules checked, not the
// calls of this project's commands), the host then prepared (sim::Host::prepare).
sim::Mesh hostMeshFor(const meshio::Mesh &mesh, const std::vector<uint32_t> &layers, const std::string &input,
                      const RunSettings &settings);
void setUpHost(sim::Host &host, const RunSettings &settings);

// Whether a long read shows how far it has come on standard error (a
// terminal only): batch's workers read quietly.
enum class ReadProgress { shown, quiet };

// Reads a mesh file within the limits, as format when given ("-" is
// standard input). A file that is not a regular file (a pipe, a device, a
// socket, a folder) is refused at once, without waiting for a pipe's
// writer; standard input is read whatever it is. Throws meshio::Error,
// OutOfMemory naming the stage; when nothing tells the format, the line
// names --format. A file that a folder's walk saw is read only when it is
// the file the walk saw there (seen).
meshio::Mesh readMeshFile(const std::string &path, const meshio::Limits &limits, ReadProgress progress,
                          std::optional<meshio::Format> format = std::nullopt, const SeenFile &seen = {});

// "lwo", "obj" or "json", as --format gives it; throws UsageError naming option.
meshio::Format parseFormat(const std::string &text, std::string_view option);

// Throws UsageError for the first name the module has no command of,
// with the nearest of its commands (case aside) where one is near; module:
// the names of the module's commands.
void requireCommands(const std::vector<std::string> &module, const std::vector<std::string> &names);

// For the lines that show a command line in its right form: whether a word
// is one of the module's commands but for case or one slip, whether it
// names a mesh file (a mesh file's extension, or a file that is there), and
// the words as one would type them, quoted where a shell needs it.
bool namesACommand(const std::vector<std::string> &module, const std::string &word);
bool looksLikeMeshFile(const std::string &word);
std::string commandLine(const std::vector<std::string> &words);

}  // namespace cli
