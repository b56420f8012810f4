// One case run in the calling process: the command activated on a fresh
// simulated host again and again, as the heap's trend needs
// (cli/validate/leak_trend.h), with the host's rules alone checked and its
// texts guarded, and what it did wrong written out as it is seen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/validate/case_generator.h"
#include "cli/validate/finding.h"
#include "sim/sim.h"

namespace cli {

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

}  // namespace cli
