// wextools validate: any module file of the host's command class, each of
// its commands run on seeded cases under the host's rules, each case in a
// process of its own (see docs/validate.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

struct ValidateOptions {
    std::string module;
    uint64_t seeds = 200;  // cases per command
    uint64_t firstSeed = 1;
    unsigned jobs = 0;  // 0: one per core this process may use
    int timeoutMs = 10000;
    std::vector<std::string> commands;  // empty: every command the module registers
    std::string json;                   // files to write, or empty
    std::string junit;
    std::string reproduce;  // "COMMAND:SEED": that case alone, in this process, with its trace
};

// Exit status: 0 no findings, 3 findings, 2 the module could not be loaded
// or a command named is not one of its.
int runValidate(const ValidateOptions &options);

}  // namespace cli
