// One case run in the calling process: the command activated on a fresh
// simulated host again and again, as the heap's trend needs
// (cli/validate/leak_trend.h), with the host's rules alone checked and its
// texts guarded, and what it did wrong written out as it is seen.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "cli/validate/case_generator.h"
#include "cli/validate/finding.h"
#include "sim/sim.h"

namespace cli {

struct CaseSink {
    std::function<void(Category, const std::string &rule, const std::string &detail)> finding;
    std::function<void(const std::string &name)> unknownGlobal;  // each name once per case
};

// Runs the case; trace, when given, gets every service call of each
// activation, its breaches and result, and the heap it kept.
void runCase(const sim::Module::Command &command, const GeneratedCase &generated, const CaseSink &sink,
             std::ostream *trace);

// The case of seed for --reproduce: the case, its trace and each finding
// written to out as they come; the number of findings.
size_t reproduceCase(const sim::Module::Command &command, uint64_t seed, std::ostream &out);

}  // namespace cli
