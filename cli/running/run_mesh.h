// wextools run: the commands on one mesh, the report, and what it writes.
#pragma once

#include <optional>
#include <string>

#include "cli/outputs/picture.h"
#include "cli/outputs/report.h"
#include "cli/running/list_limits.h"
#include "cli/running/mesh_run.h"

namespace cli {

struct RunOptions {
    std::string meshPath;
    std::string modulePath;
    RunSettings settings;
    bool json = false;
    bool timings = false;
    int formatVersion = reportFormatVersion;  // of the JSON report
    std::string savePath;
    std::string picturePath;
    std::string dialogPicturePath;  // the first dialog of the run, drawn
    std::optional<View> view;       // none: the one that shows what the commands found (viewShowing)
    ListLimits lists;               // batch only: what its lists of files may hold
};

// Returns false when the module broke a host rule (each breach is in the
// report, or on standard error with --json). Throws UsageError or
// meshio::Error for bad input, Failure for the rest.
bool runMesh(const RunOptions &options);

// The task of run's commands, as a task mode (cli/children/task_modes.h):
// given the module, the mesh and the settings, it runs them as runMesh's
// task does.
void runTaskMode(children::TaskContext &task);

}  // namespace cli
