#include "cli/front/validate_options.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "cli/failures.h"
#include "cli/front/arguments.h"
#include "cli/front/help.h"
#include "cli/front/run_options.h"
#include "cli/outputs/nearest_name.h"
#include "sim/rules.h"

namespace cli {

namespace {

bool given(const ValidateArguments &a, const std::string &name) { return a.app->get_option(name)->count() > 0; }

// The options that choose and report the cases of a whole run, which --reproduce does not make.
const char *const runOptions[] = {"--seeds", "--seed", "--jobs", "--commands", "--skip-rule", "--json", "--junit"};

// --skip-rule NAME: a host rule, each named once.
std::vector<std::string> parseSkippedRules(const std::vector<std::string> &names)
{
    std::vector<std::string> rules, known;
    for (const sim::RuleText &rule : sim::ruleTexts)
        if (sim::isHostRule(rule.rule)) known.emplace_back(rule.name);
    for (const std::string &name : names) {
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            std::optional<std::string> nearest = nearestName(name, known);
            throw UsageError("--skip-rule: \"" + name + "\" is not a rule validate checks" +
                             (nearest ? "; did you mean \"" + *nearest + "\"?" : "") +
                             " (wextools validate --list-rules lists them)");
        }
        if (std::find(rules.begin(), rules.end(), name) == rules.end()) rules.push_back(name);
    }
    return rules;
}

void refuseWithListRules(const ValidateArguments &a)
{
    bool others = !a.module.empty();
    for (const CLI::Option *option : a.app->get_options())
        if (option->get_name() != "--list-rules" && option->get_name() != "--help" && option->count() > 0)
            others = true;
    if (others)
        throw UsageError("--list-rules: lists the host's rules and takes no module or other option; give it alone");
}

}  // namespace

void addValidateOptions(CLI::App &validate, ValidateArguments &a)
{
    a.app = &validate;
    validate.add_option("MODULE", a.module, "the module file to check")->type_name("FILE");
    validate.add_option("--seeds", a.seeds, "cases per command (default: 200)")->type_name("N");
    validate.add_option("--seed", a.firstSeed, "the first case's seed (default: 1)")->type_name("S");
    validate.add_option("--jobs", a.jobs, "cases run at once (default: one per core)")->type_name("N");
    validate.add_option("--timeout-ms", a.timeoutMs, "time limit of one case (default: 10000)")->type_name("N");
    addMemoryLimitOption(validate, a.memoryLimit);
    validate.add_option("--commands", a.commands, "only these commands, separated by commas")->type_name("A,B");
    validate
        .add_option("--skip-rule", a.skippedRules,
                    "leave out the breaches of this host rule (--list-rules names them); may be given again")
        ->type_name("NAME")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    validate.add_option("--json", a.json, "write every finding to this file as JSON")
        ->type_name("FILE")
        ->check(nonEmptyFileName());
    validate.add_option("--junit", a.junit, "write a JUnit report to this file")
        ->type_name("FILE")
        ->check(nonEmptyFileName());
    validate.add_option("--reproduce", a.reproduce, "rerun one case as the run ran it, with its trace as it happens")
        ->type_name("COMMAND:SEED");
    validate.add_flag("--list-rules", a.listRules, "list the host's rules a module is held to, a line each");
}

ValidateOptions checkValidateArguments(const ValidateArguments &a, const std::string &program)
{
    if (a.listRules) {
        refuseWithListRules(a);
        return {};
    }
    if (a.module.empty()) throw UsageError(missingArgumentLine("validate", "MODULE"));
    if (given(a, "--reproduce"))
        for (const char *option : runOptions)
            if (given(a, option))
                throw UsageError(std::string(option) +
                                 ": does nothing with --reproduce, which reruns the one case it names; leave one "
                                 "of them out");
    ValidateOptions options;
    options.module = a.module;
    options.program = program;
    options.seeds = static_cast<uint64_t>(parseInteger(a.seeds, "--seeds", 1, maxValidateSeeds));
    options.firstSeed = static_cast<uint64_t>(parseInteger(a.firstSeed, "--seed", 0, INT64_MAX));
    options.jobs = static_cast<unsigned>(parseInteger(a.jobs, "--jobs", 0, maxValidateJobs));
    options.timeoutMs = static_cast<int>(parseInteger(a.timeoutMs, "--timeout-ms", 1, maxValidateTimeoutMs));
    options.memoryLimit = parseMemoryLimit(a.memoryLimit);
    if (given(a, "--commands")) options.commands = splitCommandList(a.commands, "--commands");
    options.skippedRules = parseSkippedRules(a.skippedRules);
    options.json = a.json;
    options.junit = a.junit;
    options.reproduce = a.reproduce;
    return options;
}

}  // namespace cli
