// Cases run each in a process of its own, forked from this one with the
// module already loaded, several at once, each within a time limit: a case
// that crashes or hangs is a finding of that case, and the run goes on.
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
    const sim::Module::Command *command = nullptr;
    uint64_t seed = 0;
};

struct CaseOutcome {
    std::vector<Finding> findings;
    std::vector<std::string> unknownGlobals;  // globals asked for that the host does not serve
};

struct PoolSettings {
    unsigned jobs = 1;
    int timeoutMs = 10000;
    ModuleSpan module;
};

// Runs every job, at most settings.jobs at once; done is called in this
// process for each as it ends, in the order they end.
void runCasePool(const std::vector<CaseJob> &jobs, const PoolSettings &settings,
                 const std::function<void(const CaseJob &, CaseOutcome)> &done);

}  // namespace cli
