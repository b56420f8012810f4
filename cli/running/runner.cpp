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

}  // namespace

std::string geometryWarning(const RunReport::Geometry &geometry)
{
    return "the commands changed the geometry (points " + std::to_string(geometry.pointsBefore) + " to " +
           std::to_string(geometry.pointsAfter) + ", polygons " + std::to_string(geometry.polygonsBefore) + " to " +
           std::to_string(geometry.polygonsAfter) +
           "): the selection after is of the mesh they left, numbered anew, so no change of the selection is told";
}

RunReport runCommands(const sim::Module &module, sim::Host &host, const std::vector<std::string> &commands,
                      const std::function<void(const std::string &)> &starting)
{
    RunReport report;
    report.before = selectionOf(host.mesh());
    const uint64_t geometry = host.mesh().geometryVersion();
    const size_t points = host.mesh().pointCount(), polygons = host.mesh().polygonCount();
    for (const std::string &name : commands) {
        size_t journal = host.journal().size();
        size_t messages = host.messages().size();
        size_t dialogs = host.dialogs().size();
        size_t breaches = host.breaches().size();
        size_t notServed = host.notServed().size();
        RunRecord run;
        run.command = name;
        if (starting) starting(name);
        auto start = std::chrono::steady_clock::now();
        run.result = module.run(name, host).value_or(-1);
        run.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        run.hostCommands = since(host.journal(), journal);
        run.messages = since(host.messages(), messages);
        run.dialogs = since(host.dialogs(), dialogs);
        run.breaches = since(host.breaches(), breaches);
        run.notServed = since(host.notServed(), notServed);
        report.runs.push_back(std::move(run));
    }
    report.after = selectionOf(host.mesh());
    const sim::Mesh &mesh = host.mesh();
    if (mesh.geometryVersion() != geometry) {
        report.geometryChanged = RunReport::Geometry{points, polygons, mesh.pointCount(), mesh.polygonCount()};
        report.warnings.push_back(geometryWarning(*report.geometryChanged));
    }
    report.foregroundSelected = {mesh.selectedInForeground(sim::Kind::Point),
                                 mesh.selectedInForeground(sim::Kind::Polygon),
                                 mesh.selectedInForeground(sim::Kind::Edge)};
    return report;
}

}  // namespace cli
