// wextools run: the commands on one mesh, the report, and what it writes.
#pragma once

#include "cli/front/run_options.h"

namespace cli {

// Returns the exit status: 0, or 1 when the module broke a host rule.
// Throws UsageError or meshio::Error for bad input, Failure for the rest.
int runMesh(const RunOptions &options);

}  // namespace cli
