#include "cli/runner.h"

#include <algorithm>
#include <chrono>

#include "cli/mesh_bridge.h"

namespace cli {
namespace {

template <typename T>
std::vector<T> since(const std::vector<T> &records, size_t start)
{
    return std::vector<T>(records.begin() + static_cast<std::ptrdiff_t>(std::min(start, records.size())),
                          records.end());
}

}  // namespace

bool Session::breached() const
{
    return std::any_of(runs.begin(), runs.end(), [](const RunRecord &run) { return !run.breaches.empty(); });
}

Session runCommands(const sim::Module &module, sim::Host &host, const std::vector<std::string> &commands)
{
    Session session;
    session.before = selectionOf(host.mesh());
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
        session.runs.push_back(std::move(run));
    }
    session.after = selectionOf(host.mesh());
    return session;
}

std::string dialogLabel(const sim::DialogRecord &dialog)
{
    for (size_t i = 0; i < dialog.controlTypes.size() && i < dialog.controlLabels.size(); ++i)
        if (dialog.controlTypes[i] == "TextControl") return dialog.controlLabels[i];
    return dialog.controlLabels.empty() ? std::string() : dialog.controlLabels.front();
}

}  // namespace cli
