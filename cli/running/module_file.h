// Finding and loading the module file the commands come from.
#pragma once

#include <memory>
#include <string>

#include "sim/sim.h"

namespace cli {

// The module built beside this program.
std::string defaultModulePath();

// A module loaded by loadModule. Its unload (the module's shut-down, its
// library's end) is the module's code too: a fault in it ends the program
// with one line naming the file, exit status 1, as one in its load does.
class LoadedModule {
public:
    LoadedModule() = default;
    LoadedModule(std::unique_ptr<sim::Module> module, std::string path);
    ~LoadedModule();
    LoadedModule(LoadedModule &&) noexcept = default;
    LoadedModule &operator=(LoadedModule &&other) noexcept;

    sim::Module &operator*() const { return *module_; }
    sim::Module *operator->() const { return module_.get(); }
    explicit operator bool() const { return module_ != nullptr; }

private:
    std::unique_ptr<sim::Module> module_;
    std::string path_;

    void unload();
};

// Loads the module; throws Failure with one line naming the file. A module
// built for Windows gets a hint instead of the loader's words. The module
// is loaded first in a process of its own, since headers that look sound
// can still crash the system's loader, stop it with its own assertion, or
// hold it for ever, and start-up is the module's code: a trial that ends
// abnormally, or takes longer than trialLoadSeconds, is reported in the
// line, and the module is not loaded here. A fault of the module's code in
// the load here, after a trial that went well, is one line too. The Windows
// program makes no trial: it loads the module here, a fault of its code in
// the load told in one line all the same.
LoadedModule loadModule(const std::string &path);
constexpr int trialLoadSeconds = 10;

// The same without the trial, for a process that may die of it (a worker
// of batch, whose parent loaded the module so and reports a worker's end).
std::unique_ptr<sim::Module> loadModuleHere(const std::string &path);

}  // namespace cli
