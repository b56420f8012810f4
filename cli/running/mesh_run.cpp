#include "cli/running/mesh_run.h"

#include <chrono>

#include "cli/failures.h"
#include "cli/outputs/progress.h"
#include "cli/running/mesh_bridge.h"
#include "meshio/meshio.h"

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

void requireCommands(const sim::Module &module, const std::vector<std::string> &names)
{
    for (const std::string &name : names) {
        if (module.find(name)) continue;
        std::vector<std::string> known;
        for (const auto &command : module.commands()) known.push_back(command.name);
        throw UsageError("unknown command \"" + name + "\" (the module has " + joined(known) + ")");
    }
}

meshio::Mesh readMeshFile(const std::string &path, const meshio::Limits &limits, ReadProgress progress)
{
    return inStage(path, "reading", [&] {
        std::optional<ProgressLine> line;
        meshio::ReadOptions options;
        options.limits = limits;
        if (progress == ReadProgress::shown) options.progress = [&](double share) { line.value().report(share); };
        if (progress == ReadProgress::shown) line.emplace(path);
        return meshio::readMesh(path, options);
    });
}

namespace {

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
    host.setSelectionMode(settings.mode);
    host.setProductWord(settings.productWord);
    for (const sim::DialogScript &script : settings.dialogs) host.queueDialog(script);
    host.prepare();
}

namespace {

// Either way of building the host's mesh; the file's layers are read only after.
template <class Mesh>
MeshRun checkMeshFrom(const sim::Module &module, Mesh &&mesh, const std::string &input, const RunSettings &settings)
{
    MeshRun meshRun;
    auto start = std::chrono::steady_clock::now();
    meshRun.layers = resolveLayers(mesh, settings.layers);
    sim::Host host(hostMeshFrom(std::forward<Mesh>(mesh), meshRun.layers, input, settings));
    setUpHost(host, settings);
    meshRun.buildingMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    meshRun.report = runCommands(module, host, settings.commands);
    meshRun.report.input = input;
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
                  const RunSettings &settings)
{
    return checkMeshFrom(module, mesh, input, settings);
}

MeshRun runOnMesh(const sim::Module &module, meshio::Mesh &&mesh, const std::string &input, const RunSettings &settings)
{
    return checkMeshFrom(module, std::move(mesh), input, settings);
}

}  // namespace cli
