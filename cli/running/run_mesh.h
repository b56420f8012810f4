// wextools run: the commands on one mesh, the report, and what it writes.
#pragma once

#include "cli/front/run_options.h"

namespace cli {

// Returns false when the module broke a host rule (each breach is in the
// report, or on standard error with --json). Throws UsageError or
// meshio::Error for bad input, Failure for the rest.
bool runMesh(const RunOptions &options);

}  // namespace cli
