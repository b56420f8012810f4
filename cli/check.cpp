#include "cli/check.h"

#include <chrono>

#include "cli/mesh_bridge.h"

namespace cli {
namespace {

std::string joined(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

void replaceSelections(sim::Mesh &mesh, const CheckSettings &settings)
{
    if (settings.points) {
        std::vector<uint32_t> points = settings.points->expand(mesh.pointCount(), "--select-points", "point");
        replaceSelection(mesh, sim::Kind::Point, points, "--select-points");
    }
    if (settings.polygons) {
        std::vector<uint32_t> polygons = settings.polygons->expand(mesh.polygonCount(), "--select-polygons", "polygon");
        replaceSelection(mesh, sim::Kind::Polygon, polygons, "--select-polygons");
    }
    if (settings.edges) replaceEdgeSelection(mesh, *settings.edges, "--select-edges");
}

}  // namespace

void requireCommands(const sim::Module &module, const std::vector<std::string> &names)
{
    for (const std::string &name : names) {
        if (module.find(name)) continue;
        std::vector<std::string> known;
        for (const auto &command : module.commands()) known.push_back(command.name);
        throw UsageError("unknown command \"" + name + "\" (the module has " + joined(known) + ")");
    }
}

CheckedMesh checkMesh(const sim::Module &module, const meshio::Mesh &mesh, const std::string &input,
                      const CheckSettings &settings)
{
    CheckedMesh checked;
    auto start = std::chrono::steady_clock::now();
    checked.layers = resolveLayers(mesh, settings.layers, settings.layersOption);
    sim::Mesh simMesh = toSimMesh(mesh, checked.layers, input);
    replaceSelections(simMesh, settings);

    sim::Host host(std::move(simMesh));
    host.setSelectionMode(settings.mode);
    host.setProductWord(settings.productWord);
    for (const sim::DialogScript &script : settings.dialogs) host.queueDialog(script);
    checked.buildingMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    checked.session = runCommands(module, host, settings.commands);
    checked.session.input = input;
    size_t next = 0;
    for (uint32_t i = 0; i < mesh.layers.size(); ++i) {
        bool front = next < checked.layers.size() && checked.layers[next] == i;
        (front ? checked.session.layers : checked.session.otherLayers).push_back(mesh.layers[i]);
        next += front;
    }
    return checked;
}

}  // namespace cli
