#include "cli/running/batch_verdict.h"

#include "cli/outputs/display_text.h"

namespace cli {
namespace {

// The first dialog of the runs past the answers given, which the host
// cancelled: "RandomDeSel's dialog \"Random Polygon\"", or "".
std::string unansweredDialog(const RunReport &report, size_t answers)
{
    size_t shown = 0;
    for (const RunRecord &run : report.runs)
        for (const sim::DialogRecord &dialog : run.dialogs)
            if (shown++ == answers) return run.command + "'s dialog " + quotedDisplayText(decodeHostText(dialog.title));
    return "";
}

}  // namespace

FileVerdict verdictOf(const RunReport &report, const RunSettings &settings)
{
    if (report.breached()) return {Outcome::Failed, ""};
    if (std::string dialog = unansweredDialog(report, settings.dialogs.size()); !dialog.empty())
        return {Outcome::Error, dialog +
                                    " was cancelled, as no answer was given for it, so the commands did not run as "
                                    "asked (--answer N answers it, --cancel cancels it)"};
    if (report.found(settings.mode)) return {Outcome::Found, ""};
    return {report.empty() ? Outcome::Empty : Outcome::Clean, ""};
}

}  // namespace cli
