// What the tasks that run the module for list, run, batch and serve share
// (cli/children/runner.h): the request they are started with, the errors
// of the program's own code in them, carried to the program and thrown
// there again, the line that tells a task's abnormal end, and what the
// module wrote of its own, shown as the module's.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/children/runner.h"

namespace cli {

// A task of the module's: start-up and unload limited to moduleLoadSeconds
// each, the work to work (none: no limit), under the memory limit.
children::TaskRequest moduleTask(std::vector<std::string> words, uint64_t memoryLimit,
                                 std::optional<children::Milliseconds> work = std::nullopt);

// In the task: the error as its Error record. The exceptions of
// cli/failures.h and meshio keep their kind; any other is a failure.
void sendTaskError(const children::TaskChannel &channel, const std::exception_ptr &error);
// Runs work in the task, its errors to the channel.
template <typename Work>
void reportingErrors(const children::TaskChannel &channel, Work work)
{
    try {
        work();
    } catch (...) {
        sendTaskError(channel, std::current_exception());
    }
}
// In the program: throws the error a task's Error record carries, as its
// kind; nothing when it carries none.
void rethrowTaskError(const children::TaskEnd &end);

// The line, after the module file's name, that tells how a task that did
// not run to its end ended, by its phase: "cannot load the module: loading
// it ended its process by SIGSEGV", "unloading the module (its shut-down and
// its library's end) took longer than 10 seconds, and was stopped",
// "TrovaFace: the module ended the process (exit status 0) before the
// command returned".
std::string taskEndLine(const children::TaskEnd &end, const std::string &doing);

// The line telling an allocation refused past the memory limit, for a task
// that ran to its end anyway or one that did not; empty when none was.
std::string memoryLine(const children::TaskEnd &end, uint64_t memoryLimit);

// What the module wrote on its standard output and error, on the program's
// standard error: "wextools: the module wrote 12 bytes of its own WHEN:",
// then each of its lines as the program shows texts of a file; nothing
// when it wrote nothing.
void showModuleOutput(const children::TaskEnd &end, const std::string &when);
// The same in one line: how many bytes, and the first line.
std::string moduleOutputSummary(const children::TaskEnd &end);

}  // namespace cli
