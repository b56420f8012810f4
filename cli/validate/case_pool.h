// Cases run each in a process of its own, several at once, each within a
// time limit: a case that crashes or hangs is a finding of that case, and
// the run goes on. A case's process is forked from this one with the module
// already loaded, or runs a program of its own (the Windows build of the
// validating host, under Wine).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/validate/finding.h"
#include "sim/sim.h"

namespace cli {

// Where the module's code lies in this process, to tell a faulting
// instruction's place as an offset into the module file.
struct ModuleSpan {
    uintptr_t base = 0;
    uintptr_t end = 0;
    std::string file;
};
// The span of the loaded object holding code; empty when none is found.
ModuleSpan moduleSpanOf(const void *code);

struct CaseJob {
    std::string command;                           // its name
    const sim::Module::Command *loaded = nullptr;  // the command in this process; null when a program runs it
    uint64_t seed = 0;
};

struct PoolSettings {
    unsigned jobs = 1;
    int timeoutMs = 10000;
    ModuleSpan module;
    // The program a case's process runs and its first arguments, to which
    // the command's name and the seed are added; the program writes the
    // lines of cli/validate/case_protocol.h on its standard output. Empty:
    // the forked process runs the case itself.
    std::vector<std::string> program;
};

// Runs every job, at most settings.jobs at once; done is called in this
// process for each as it ends, in the order they end.
void runCasePool(const std::vector<CaseJob> &jobs, const PoolSettings &settings,
                 const std::function<void(const CaseJob &, CaseOutcome)> &done);

}  // namespace cli
