// Cases run each in a process of its own (cli/children/runner.h), several
// at once, each phase within its time limit: a case that crashes, hangs or
// ends its process is a finding of that case, and the run goes on.
//
// For a Linux module, a case's process is forked from a keeper that is this
// program started afresh, which never loads the module itself: every case
// starts from the same heap whatever ran before it, so that a seed gives
// the same finding every time, and loads the module, runs, and unloads it.
// For a Windows DLL it runs the validating host's Windows build under Wine.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/children/runner.h"
#include "cli/validate/finding.h"

namespace cli {

struct CaseJob {
    std::string command;  // its name
    uint64_t seed = 0;
};

struct PoolSettings {
    unsigned jobs = 1;
    int timeoutMs = 10000;
    uint64_t memoryLimit = children::defaultMemoryLimitMiB << 20;
    std::string module;  // the module file, as this program loads it
    // The program a case's process runs and its first words, to which "case",
    // the module, the command's name and the seed are added: the validating
    // host's Windows build under Wine. Empty: the case runs in this program.
    std::vector<std::string> program;
    std::string programModule;  // the module file, as that program names it
};

// Runs every job, at most settings.jobs at once; done is called in this
// process for each as it ends, in the order they end.
void runCasePool(const std::vector<CaseJob> &jobs, const PoolSettings &settings,
                 const std::function<void(const CaseJob &, CaseOutcome)> &done);

// --reproduce: the case run as the pool runs it, its description, the trace
// of its calls and its findings written to out as they come, then how it
// ended; true when it found something.
bool reproduceCase(const CaseJob &job, const PoolSettings &settings, std::ostream &out);

// A case's task, as a task mode (cli/children/task_modes.h): its words the
// module file, the command's name and the seed.
void caseTaskMode(children::TaskContext &task);
// The commands the module registers, each a Command record between Loaded
// and Unloading, or Refused saying why it cannot be loaded: the word the
// module file (the Windows program's, under Wine: cli/validate/wine_host.h).
void commandsTaskMode(children::TaskContext &task);

}  // namespace cli
