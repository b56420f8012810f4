// Finding and loading the module file the commands come from.
#pragma once

#include <memory>
#include <string>

#include "sim/sim.h"

namespace cli {

// The module built beside this program.
std::string defaultModulePath();

// Loads the module; throws Failure with one line naming the file. A module
// built for Windows gets a hint instead of the loader's words.
std::unique_ptr<sim::Module> loadModule(const std::string &path);

}  // namespace cli
