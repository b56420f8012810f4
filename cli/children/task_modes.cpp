/*
 * Keeps the program's modes in one table and finds them by name, handing out pointers into it that
 * a later setTaskModes would leave dangling.
 */
#include "cli/children/task_modes.h"

#include <utility>

namespace cli::children {

namespace {

std::vector<TaskMode> &modes()
{
    static std::vector<TaskMode> known;
    return known;
}

}  // namespace

void setTaskModes(std::vector<TaskMode> chosen) { modes() = std::move(chosen); }

const TaskBody *findTaskMode(const std::string &name)
{
    for (const TaskMode &mode : modes())
        if (name == mode.name) return &mode.body;
    return nullptr;
}

}  // namespace cli::children
