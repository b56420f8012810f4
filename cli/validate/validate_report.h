// What a wextools validate run found, and its three reports: a text summary
// (per command: cases, findings by category, a few of each shown), one JSON
// document with a record per finding, and a JUnit file with one test case
// per command and category.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "cli/validate/finding.h"

namespace cli {

struct CommandTally {
    std::string name;
    uint64_t cases = 0;
    std::array<uint64_t, categoryCount> findings{};  // by category: the cases with at least one
};

struct ValidateResult {
    std::string module;
    uint64_t firstSeed = 0;
    uint64_t seeds = 0;  // per command
    double seconds = 0;
    std::vector<CommandTally> commands;
    std::vector<Finding> findings;                   // ordered by command, then seed
    std::map<std::string, uint64_t> unknownGlobals;  // name -> cases that asked for it
    // Cases run once more, their first process having ended before the case
    // began: how it ended -> cases.
    std::map<std::string, uint64_t> restarts;

    uint64_t cases() const;
    uint64_t restartedCases() const;
};

void writeTextSummary(std::ostream &out, const ValidateResult &result);
std::string validateJson(const ValidateResult &result);
std::string validateJunit(const ValidateResult &result);

}  // namespace cli
