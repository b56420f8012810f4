// wextools validate: any module file of the host's command class, each of
// its commands run on seeded cases under the host's rules, each case in a
// process of its own (see docs/validate.md).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/children/runner.h"

namespace cli {

struct ValidateOptions {
    std::string module;
    std::string program = "wextools";  // this program as it was started, for the lines that rerun a case
    uint64_t seeds = 200;              // cases per command
    uint64_t firstSeed = 1;
    unsigned jobs = 0;  // 0: one per core this process may use
    int timeoutMs = 10000;
    std::vector<std::string> commands;      // empty: every command the module registers
    std::vector<std::string> skippedRules;  // host rules whose breaches go untold, by name
    std::string json;                       // files to write, or empty
    std::string junit;
    std::string reproduce;                                         // "COMMAND:SEED": that case alone, with its trace
    uint64_t memoryLimit = children::defaultMemoryLimitMiB << 20;  // bytes a case's process may take; 0: no limit
};

// The bounds of the options' numbers.
constexpr uint64_t maxValidateSeeds = 1000000000;
constexpr unsigned maxValidateJobs = 4096;
constexpr int maxValidateTimeoutMs = 3600 * 1000;

enum class ValidateOutcome : uint8_t { Clean, Found };

// Found when any case (or the case of --reproduce) found something. Throws
// UsageError (cli/failures.h) when the module cannot be loaded or a command
// named is not one of its.
ValidateOutcome runValidate(const ValidateOptions &options);

// --list-rules: each host rule a module is held to, by name, with its line.
void writeRuleList(std::ostream &out);

// The program started afresh as the keeper of the cases of a Linux module
// (cli/children/keeper.h), words {"validate", MODULE}: its exit status.
int runValidateKeeper(const std::vector<std::string> &words);

}  // namespace cli
