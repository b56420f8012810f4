// The program's task modes: the work of its tasks by name, for a system
// where a task is the program started afresh rather than forked (Windows):
//
//   wextools.exe --wextools-task CHANNEL REQUESTS JOB MEMORY MODE WORD...
//
// CHANNEL and REQUESTS the task's ends of its channel (cli/children/task.h;
// REQUESTS 0 when the program sends nothing), JOB a handle to the job object
// the task runs in, with which it sets its memory limit of MEMORY bytes
// beyond what it holds as the module is loaded (0: none), all given by its
// keeper, each handle in hexadecimal; the key of the records in the
// environment (WEXTOOLS_CHANNEL_KEY). The keeper starts a task so; nobody
// else has a reason to.
//
//   wextools.exe --wextools-wine-task MODE WORD...
//
// is a task whose records go on its standard output, among what the module
// writes there, as the Linux program reads a Windows program's under Wine
// (cli/validate/wine_host.h): no requests, no job, no memory limit.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "cli/children/task.h"

namespace cli::children {

constexpr const char *taskArgument = "--wextools-task";
constexpr const char *wineTaskArgument = "--wextools-wine-task";

struct TaskMode {
    const char *name;
    TaskBody body;
};

// The program's modes, named once at its start (cli/front/main.cpp).
void setTaskModes(std::vector<TaskMode> modes);
const TaskBody *findTaskMode(const std::string &name);

// The program started as a task, with the words after taskArgument: runs
// the mode's body as a forked task runs it, its exit status.
int taskMain(std::span<const std::string> words);
int wineTaskMain(std::span<const std::string> words);

// In a task: the limit on memory begins now (a task of a mode begins it as
// the module is about to be loaded, once what it was given is in place);
// each later call does nothing. Where tasks fork the limit began as the
// task did.
void beginMemoryLimit();

}  // namespace cli::children
