// One case run in the calling process: the command activated on a fresh
// simulated host a few times over, with the host's rules alone checked and
// its texts guarded, and what it did wrong written out as it is seen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/validate/case_generator.h"
#include "cli/validate/finding.h"
#include "sim/sim.h"

namespace cli {

// Activations of each case: the first two warm the module and the C
// run-time up (first allocations may be kept for good, and the code-page
// conversions' modules take a few uses to settle), the others must each
// give back all they take.
constexpr int warmUpActivations = 2;
constexpr int activationsPerCase = 5;

// What a case tells as it runs: each finding as soon as it is seen (a
// breach before the call that broke the rule returns, so that a crash after
// it in the same activation does not lose it), and, when trace is given,
// every service call of each activation, its breaches and result, and the
// heap it kept, a line each as they happen.
struct CaseSink {
    std::function<void(Category, const std::string &rule, const std::string &detail)> finding;
    std::function<void(const std::string &name)> unknownGlobal;  // each name once per case
    std::function<void(const std::string &line)> trace;
};

void runCase(const sim::Module::Command &command, const GeneratedCase &generated, const CaseSink &sink);

// The bytes of heap in use now: as the program's counted allocator counts
// them (heap_count.cpp), or the sanitizer's in a sanitized build, or else
// as the C run-time's allocator does; on Windows, the blocks in use in
// every heap of the process (the C run-time's among them).
long long heapInUse();

}  // namespace cli
