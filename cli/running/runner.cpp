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

RunReport runCommands(const sim::Module &module, sim::Host &host, const std::vector<std::string> &commands,
                      const std::function<void(const std::string &)> &starting)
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
        if (starting) starting(name);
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
    const sim::Mesh &mesh = host.mesh();
    report.foregroundSelected = {mesh.selectedInForeground(sim::Kind::Point),
                                 mesh.selectedInForeground(sim::Kind::Polygon),
                                 mesh.selectedInForeground(sim::Kind::Edge)};
    return report;
}

}  // namespace cli
