// The module file the commands come from: found, tried in a task of its own
// (cli/children/runner.h), and loaded in the task's process, never in the
// program's.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/children/runner.h"
#include "sim/sim.h"

namespace cli {

// The module built beside this program.
std::string defaultModulePath();

// What the module's descriptor gives, as a load of it tells.
struct ModuleListing {
    uint32_t syncValue = 0;
    uint32_t version = 0;
    uint32_t machineType = 0;
    struct Tag {
        std::string text;
        uint32_t code = 0;
    };
    struct Command {
        std::string className;
        std::string name;
        std::vector<Tag> tags;
    };
    std::vector<Command> commands;  // the CommandSequence servers, in the descriptor's order

    std::vector<std::string> names() const;
    bool has(const std::string &name) const;
};

// A load of the module in a task of its own: loaded, started and unloaded.
struct ModuleProbe {
    std::optional<ModuleListing> listing;  // when it was loaded and listed
    std::string why;                       // when not all went well: the loader's words, or how the task ended
    children::TaskEnd end;
};
// How long the module's start-up and its unload may take, each.
constexpr int moduleLoadSeconds = 10;
// limit: the start-up's and the unload's, each.
ModuleProbe probeModule(const std::string &path, children::Milliseconds limit, uint64_t memoryLimit);

// The probe's task, as a task mode (cli/children/task_modes.h): the module
// file its one word.
void loadTaskMode(children::TaskContext &task);

// The listing of the module, loaded in a task of its own, as list, run,
// batch and serve need it before anything else; throws Failure with one
// line naming the file when it cannot be loaded (a module built for Windows
// gets a hint instead of the loader's words, before anything runs), and
// shows on standard error what the module wrote of its own.
ModuleListing listModule(const std::string &path, uint64_t memoryLimit);

// In a task's process: the module loaded here, its load told to the program
// (Loaded) and its unload (Unloading, when this goes). Throws Failure, as
// listModule does, when it cannot be loaded.
class ModuleHere {
public:
    ModuleHere(const std::string &path, const children::TaskChannel &channel);
    ~ModuleHere();
    ModuleHere(const ModuleHere &) = delete;
    ModuleHere &operator=(const ModuleHere &) = delete;

    const sim::Module &operator*() const { return *module_; }
    const sim::Module *operator->() const { return module_.get(); }

private:
    std::unique_ptr<sim::Module> module_;
    const children::TaskChannel &channel_;
};

}  // namespace cli
