// The options of wextools validate, taken as texts and checked before
// anything is run or allocated.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "cli/children/runner.h"
#include "cli/validate/validate.h"

namespace cli {

// The texts of the options as given, before they are checked.
struct ValidateArguments {
    std::string module;
    std::string seeds = "200", firstSeed = "1", jobs = "0", timeoutMs = "10000";
    std::string memoryLimit = std::to_string(children::defaultMemoryLimitMiB);
    std::string commands;
    std::vector<std::string> skippedRules;
    std::string json, junit, reproduce;
    bool listRules = false;
    CLI::App *app = nullptr;
};

void addValidateOptions(CLI::App &validate, ValidateArguments &arguments);

// Checks every value; throws UsageError for the first that is wrong. program
// is this program as it was started (argv[0]).
ValidateOptions checkValidateArguments(const ValidateArguments &arguments, const std::string &program);

}  // namespace cli
