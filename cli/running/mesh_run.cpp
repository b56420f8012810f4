#include "cli/running/mesh_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "cli/failures.h"
#include "cli/outputs/display_text.h"
#include "cli/outputs/nearest_name.h"
#include "cli/outputs/progress.h"
#include "cli/running/mesh_bridge.h"
#include "meshio/meshio.h"
#include "sysdeps/files.h"
#include "sysdeps/names.h"

namespace cli {
namespace {

constexpr SelectionModeName modeNames[] = {{"points", SELECTION_MODE_POINTS},
                                           {"polygons", SELECTION_MODE_POLYGONS},
                                           {"volume", SELECTION_MODE_VOLUME},
                                           {"edges", SELECTION_MODE_EDGES}};

std::string joined(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

void replaceSelections(sim::Mesh &mesh, const RunSettings &settings)
{
    if (settings.points) replaceSelection(mesh, sim::Kind::Point, *settings.points, "--select-points");
    if (settings.polygons) replaceSelection(mesh, sim::Kind::Polygon, *settings.polygons, "--select-polygons");
    if (settings.edges) replaceEdgeSelection(mesh, *settings.edges, "--select-edges");
}

}  // namespace

std::span<const SelectionModeName> selectionModeNames() { return modeNames; }

sim::DialogScript answerScript(int32_t value)
{
    return {{sim::DialogStep::Action::Type, value}, {sim::DialogStep::Action::Key, 13}};
}

sim::DialogScript cancelScript() { return {{sim::DialogStep::Action::Cancel, 0}}; }

void requireCommands(const std::vector<std::string> &module, const std::vector<std::string> &names)
{
    for (const std::string &name : names) {
        if (std::find(module.begin(), module.end(), name) != module.end()) continue;
        std::string line = "unknown command \"" + name + "\"";
        if (std::optional<std::string> nearest = nearestName(name, module))
            line += "; did you mean \"" + *nearest + "\"?";
        throw UsageError(line + " (the module has " + joined(module) + ")");
    }
}

bool namesACommand(const std::vector<std::string> &module, const std::string &word)
{
    std::optional<std::string> nearest = nearestName(word, module);
    return nearest && editDistance(*nearest, word) <= 1;
}

bool looksLikeMeshFile(const std::string &word)
{
    std::error_code error;
    return meshio::formatOfPath(word).has_value() || std::filesystem::exists(sysdeps::pathOf(word), error);
}

std::string commandLine(const std::vector<std::string> &words)
{
    std::string line;
    for (const std::string &word : words) {
        bool plain = !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                             "0123456789_-+=.,/:@%") == std::string::npos;
        line += (line.empty() ? "" : " ") + (plain ? word : "'" + word + "'");
    }
    return displayText(line);
}

namespace {

// What a file that is not a regular file is, for the line that refuses it.
const char *kindOfFile(sysdeps::FileKind kind)
{
    switch (kind) {
    case sysdeps::FileKind::Folder: return "a folder";
    case sysdeps::FileKind::Pipe: return "a pipe";
    case sysdeps::FileKind::Socket: return "a socket";
    case sysdeps::FileKind::Device: return "a device";
    default: return "not a regular file";
    }
}

// How the file open differs from what the folder's walk saw at its path,
// or "".
std::string changeSince(const SeenFile &seen, const sysdeps::FileIdentity &identity)
{
    if (seen.kind == SeenFile::LeadsNowhere)
        return "a symbolic link that led nowhere when its folder was walked, and leads to a file now";
    if (seen.kind == SeenFile::File && (identity.device != seen.device || identity.file != seen.inode))
        return "not the file its folder's walk found there (it, or a folder on its path, was replaced since)";
    return "";
}

// A mesh file, open for reading. It is opened without waiting, so that a
// pipe with no writer cannot hold the program in open(), and a file that is
// not a regular file is refused: a pipe, a device or a socket may never end
// or be another program's, and a folder holds no mesh. A file a folder's
// walk saw must be the one it saw: one that was swapped since, or a
// folder on its path, is refused before a byte of it is read.
class MeshFile {
public:
    MeshFile(const std::string &path, const SeenFile &seen) : fd_(sysdeps::openToRead(path, true))
    {
        if (fd_ < 0) throw meshio::Error(path + ": cannot open the file: " + std::strerror(errno));
        std::optional<sysdeps::FileKind> kind = sysdeps::kindOf(fd_);
        if (!kind) {
            int error = errno;
            sysdeps::closeFile(fd_);
            throw meshio::Error(path + ": cannot open the file: " + std::strerror(error));
        }
        if (*kind != sysdeps::FileKind::Regular) {
            sysdeps::closeFile(fd_);
            throw meshio::Error(path + ": " + kindOfFile(*kind) + ", not a mesh file (only a regular file is read)");
        }
        if (std::string change = changeSince(seen, sysdeps::identityOf(fd_).value_or(sysdeps::FileIdentity{}));
            !change.empty()) {
            sysdeps::closeFile(fd_);
            throw meshio::Error(path + ": " + change + "; not read");
        }
        sysdeps::waitForData(fd_);
    }
    ~MeshFile() { sysdeps::closeFile(fd_); }
    MeshFile(const MeshFile &) = delete;
    MeshFile &operator=(const MeshFile &) = delete;

    int descriptor() const { return fd_; }

private:
    int fd_;
};

}  // namespace

meshio::Mesh readMeshFile(const std::string &path, const meshio::Limits &limits, ReadProgress progress,
                          std::optional<meshio::Format> format, const SeenFile &seen)
{
    return inStage(path, "reading", [&] {
        std::optional<ProgressLine> line;
        meshio::ReadOptions options;
        options.limits = limits;
        options.format = format;
        if (progress == ReadProgress::shown) options.progress = [&](double share) { line.value().report(share); };
        if (progress == ReadProgress::shown) line.emplace(path);
        try {
            if (meshio::readsStandardInput(path)) return meshio::readMesh(path, options);
            MeshFile file(path, seen);
            return meshio::readMesh(file.descriptor(), path, options);
        } catch (const meshio::UnknownFormat &error) {
            throw meshio::UnknownFormat(std::string(error.what()) + "; --format lwo, obj or json reads it as one");
        }
    });
}

meshio::Format parseFormat(const std::string &text, std::string_view option)
{
    if (text == "lwo") return meshio::Format::Lwo;
    if (text == "obj") return meshio::Format::Obj;
    if (text == "json") return meshio::Format::Json;
    throw UsageError(std::string(option) + ": \"" + text + "\" is not a mesh format (lwo, obj, json)");
}

namespace {

// Answers for more dialogs than the run opened: those left would do
// nothing, which the user must not take for having been used.
void refuseUnusedAnswers(size_t answers, size_t dialogs)
{
    if (answers <= dialogs) return;
    throw UsageError("--answer, --cancel, --dialog: " + std::to_string(answers) +
                     (answers == 1 ? " answer" : " answers") + " for " + std::to_string(dialogs) +
                     (dialogs == 1 ? " dialog" : " dialogs") +
                     " the run opened; an answer no dialog takes does nothing (RandomDeSel opens one, outside "
                     "volume mode)");
}

// The points and polygons of the foreground layers (indices ascending).
std::pair<size_t, size_t> foregroundSize(const meshio::Mesh &mesh, const std::vector<uint32_t> &layers)
{
    std::vector<bool> front(mesh.layers.size(), false);
    for (uint32_t layer : layers) front[layer] = true;
    auto inFront = [&](uint32_t layer) { return layer < front.size() && front[layer]; };
    size_t points = 0, polygons = 0;
    for (size_t i = 0; i < mesh.points.size(); ++i)
        points += inFront(i < mesh.pointLayers.size() ? mesh.pointLayers[i] : 0);
    for (const meshio::Polygon &polygon : mesh.polygons) polygons += inFront(polygon.layer);
    return {points, polygons};
}

std::string noPolygonsWarning(size_t points)
{
    return "the foreground holds no polygons (" + std::to_string(points) + (points == 1 ? " point" : " points") +
           "), so the commands had none to check";
}

// Either way of building the host's mesh: from a copy of the file's mesh,
// or from its own arrays, moved.
template <class Mesh>
sim::Mesh hostMeshFrom(Mesh &&mesh, const std::vector<uint32_t> &layers, const std::string &input,
                       const RunSettings &settings)
{
    return inStage(input, "building the mesh", [&] {
        sim::Mesh simMesh = toSimMesh(std::forward<Mesh>(mesh), layers, input);
        replaceSelections(simMesh, settings);
        return simMesh;
    });
}

}  // namespace

sim::Mesh hostMeshFor(const meshio::Mesh &mesh, const std::vector<uint32_t> &layers, const std::string &input,
                      const RunSettings &settings)
{
    return hostMeshFrom(mesh, layers, input, settings);
}

void setUpHost(sim::Host &host, const RunSettings &settings)
{
    // Any module may be run: it is held to the host's rules, not to the calls this project's commands make.
    host.setChecks(sim::Checks::HostRules);
    host.setSelectionMode(settings.mode);
    host.setProductWord(settings.productWord);
    for (const sim::DialogScript &script : settings.dialogs) host.queueDialog(script);
    host.prepare();
}

namespace {

// Either way of building the host's mesh; the file's layers are read only after.
template <class Mesh>
MeshRun checkMeshFrom(const sim::Module &module, Mesh &&mesh, const std::string &input, const RunSettings &settings,
                      const std::function<void(const std::string &)> &starting)
{
    MeshRun meshRun;
    auto start = std::chrono::steady_clock::now();
    meshRun.layers = resolveLayers(mesh, settings.layers);
    auto [points, polygons] = foregroundSize(mesh, meshRun.layers);
    sim::Host host(hostMeshFrom(std::forward<Mesh>(mesh), meshRun.layers, input, settings));
    setUpHost(host, settings);
    meshRun.buildingMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    meshRun.report = runCommands(module, host, settings.commands, starting);
    refuseUnusedAnswers(settings.dialogs.size(), host.dialogs().size());
    meshRun.report.input = input;
    meshRun.report.foregroundPoints = points;
    meshRun.report.foregroundPolygons = polygons;
    if (polygons == 0) meshRun.report.warnings.push_back(noPolygonsWarning(points));
    size_t next = 0;
    for (uint32_t i = 0; i < mesh.layers.size(); ++i) {
        bool front = next < meshRun.layers.size() && meshRun.layers[next] == i;
        (front ? meshRun.report.layers : meshRun.report.otherLayers).push_back(mesh.layers[i]);
        next += front;
    }
    return meshRun;
}

}  // namespace

MeshRun runOnMesh(const sim::Module &module, const meshio::Mesh &mesh, const std::string &input,
                  const RunSettings &settings, const std::function<void(const std::string &)> &starting)
{
    return checkMeshFrom(module, mesh, input, settings, starting);
}

MeshRun runOnMesh(const sim::Module &module, meshio::Mesh &&mesh, const std::string &input, const RunSettings &settings,
                  const std::function<void(const std::string &)> &starting)
{
    return checkMeshFrom(module, std::move(mesh), input, settings, starting);
}

}  // namespace cli
