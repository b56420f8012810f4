#include "cli/running/runner.h"

#include <algorithm>
#include <chrono>

#include "cli/running/mesh_bridge.h"

namespace cli {
namespace {

template <typename T>
std::vector<T> since(const std::vector<T> &records, size_t start)
{
    return std::vector<T>(records.begin() + static_cast<std::ptrdiff_t>(std::min(start, records.size())),
                          records.end());
}

// Selected elements of the foreground layers, per kind; an edge is in the
// layer of its points.
std::array<size_t, 3> foregroundSelected(const sim::Mesh &mesh)
{
    std::vector<bool> front;
    for (uint32_t layer : mesh.foregroundLayers()) {
        if (layer >= front.size()) front.resize(size_t{layer} + 1, false);
        front[layer] = true;
    }
    auto inFront = [&](uint32_t layer) { return layer < front.size() && front[layer]; };
    std::array<size_t, 3> count{};
    for (uint32_t point : mesh.selected(sim::Kind::Point)) count[0] += inFront(mesh.point(point).layer);
    for (uint32_t polygon : mesh.selected(sim::Kind::Polygon)) count[1] += inFront(mesh.polygonLayer(polygon));
    for (uint32_t edge : mesh.selected(sim::Kind::Edge))
        count[2] += inFront(mesh.point(mesh.edgePoints(edge).first).layer);
    return count;
}

}  // namespace

bool RunReport::found(int32_t selectionMode) const
{
    if (selectionMode == SELECTION_MODE_POINTS) return foregroundSelected[0] > 0;
    if (selectionMode == SELECTION_MODE_EDGES) return foregroundSelected[2] > 0;
    return foregroundSelected[1] > 0;
}

bool RunReport::breached() const
{
    return std::any_of(runs.begin(), runs.end(), [](const RunRecord &run) { return !run.breaches.empty(); });
}

RunReport runCommands(const sim::Module &module, sim::Host &host, const std::vector<std::string> &commands)
{
    RunReport report;
    report.before = selectionOf(host.mesh());
    for (const std::string &name : commands) {
        size_t journal = host.journal().size();
        size_t messages = host.messages().size();
        size_t dialogs = host.dialogs().size();
        size_t breaches = host.breaches().size();
        RunRecord run;
        run.command = name;
        auto start = std::chrono::steady_clock::now();
        run.result = module.run(name, host).value_or(-1);
        run.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        run.hostCommands = since(host.journal(), journal);
        run.messages = since(host.messages(), messages);
        run.dialogs = since(host.dialogs(), dialogs);
        run.breaches = since(host.breaches(), breaches);
        report.runs.push_back(std::move(run));
    }
    report.after = selectionOf(host.mesh());
    report.foregroundSelected = foregroundSelected(host.mesh());
    return report;
}

std::string dialogLabel(const sim::DialogRecord &dialog)
{
    for (size_t i = 0; i < dialog.controlTypes.size() && i < dialog.controlLabels.size(); ++i)
        if (dialog.controlTypes[i] == "TextControl") return dialog.controlLabels[i];
    return dialog.controlLabels.empty() ? std::string() : dialog.controlLabels.front();
}

}  // namespace cli
