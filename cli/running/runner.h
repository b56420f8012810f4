// Running the module's commands on a simulated host, and what each run left
// in the host's records (cli/outputs/run_report.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/outputs/run_report.h"
#include "sim/sim.h"

namespace cli {

// Runs the commands in order on one loaded module, so that what the module
// keeps between runs (the random generator) carries on as in the host.
// Every name must be one of the module's commands; starting, when given, is
// told each one's name before it runs. When they change the mesh's
// geometry, the report says so among its warnings.
RunReport runCommands(const sim::Module &module, sim::Host &host, const std::vector<std::string> &commands,
                      const std::function<void(const std::string &)> &starting = {});

// The warning of a run that changed the geometry.
std::string geometryWarning(const RunReport::Geometry &geometry);

}  // namespace cli
