// Finding and loading the module file the commands come from.
#pragma once

#include <memory>
#include <string>

#include "sim/sim.h"

namespace cli {

// The module built beside this program.
std::string defaultModulePath();

// Loads the module; throws Failure with one line naming the file. A module
// built for Windows gets a hint instead of the loader's words. The module
// is loaded first in a process of its own, since headers that look sound
// can still crash the system's loader, stop it with its own assertion, or
// hold it for ever, and start-up is the module's code: a trial that ends
// abnormally, or takes longer than trialLoadSeconds, is reported in the
// line, and the module is not loaded here.
std::unique_ptr<sim::Module> loadModule(const std::string &path);
constexpr int trialLoadSeconds = 10;

// The same without the trial, for a process that may die of it (a worker
// of batch, whose parent loaded the module so and reports a worker's end).
std::unique_ptr<sim::Module> loadModuleHere(const std::string &path);

}  // namespace cli
