// What a wextools validate run found, and its three reports: a text summary
// (per command the cases with a finding of each category, then each
// finding with its cases and the line that reruns the first), one JSON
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
#include "cli/validate/finding_groups.h"

namespace cli {

// The version of the JSON report's layout, written as its first key; it
// changes when a key changes meaning or goes away. Version 2 groups the
// findings by what they are and names its keys as the other reports of
// wextools do; version 1, written without the key, gave a record per case.
constexpr int validateFormatVersion = 2;

struct CommandTally {
    std::string name;
    uint64_t cases = 0;
    std::array<uint64_t, categoryCount> findings{};  // by category: the cases with at least one
};

struct ValidateResult {
    std::string module;
    std::string program;  // the wextools program as it was started, for the lines that rerun a case
    uint64_t firstSeed = 0;
    uint64_t seeds = 0;  // per command
    double seconds = 0;
    std::vector<std::string> skippedRules;  // the rules whose breaches go untold
    std::vector<CommandTally> commands;
    FindingGroups findings;
    std::map<std::string, uint64_t> unknownGlobals;  // name -> cases that asked for it
    // Cases run once more, their first process having ended before the case
    // began: how it ended -> cases.
    std::map<std::string, uint64_t> restarts;

    // Counts the outcome of a case of the command at that place in commands.
    void addCase(size_t command, const CaseOutcome &outcome);
    uint64_t cases() const;
    uint64_t restartedCases() const;
};

// The command line that reruns a finding's case with its trace, each word
// quoted as a POSIX shell needs (bash's $'...' for bytes that cannot stand
// in a line), ready to paste.
std::string reproduceLine(const ValidateResult &result, const Finding &finding);

void writeTextSummary(std::ostream &out, const ValidateResult &result);
std::string validateJson(const ValidateResult &result);
std::string validateJunit(const ValidateResult &result);

}  // namespace cli
