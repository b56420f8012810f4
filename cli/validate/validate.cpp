#include "cli/validate/validate.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include "cli/failures.h"
#include "cli/running/batch.h"
#include "cli/running/module_file.h"
#include "cli/validate/case_generator.h"
#include "cli/validate/case_pool.h"
#include "cli/validate/case_runner.h"
#include "cli/validate/validate_report.h"
#include "cli/validate/wine_host.h"
#include "files/output_file.h"
#include "sim/sim.h"

namespace cli {

namespace {

// The module loaded, started and unloaded first in a process of its own,
// so that a module whose start-up crashes or hangs is told as one that
// cannot be loaded: the names of the commands it registers.
std::vector<std::string> probeLoad(const std::string &path, const ValidateOptions &options)
{
    std::string error;
    if (sim::inspectModuleFile(path, error) != sim::ModuleFileKind::Loadable) throw UsageError(error);
    ModuleProbe probe = probeModule(path, children::Milliseconds(options.timeoutMs), options.memoryLimit);
    if (probe.end.timedOut && probe.end.phase < children::Phase::Loaded)
        throw UsageError(path + ": loading it did not end within " + std::to_string(options.timeoutMs) + " ms");
    // A module loaded and listed whose unload then failed is the cases' to find.
    if (!probe.listing) throw UsageError(path + ": " + probe.why);
    if (probe.listing->commands.empty()) throw UsageError(path + ": the module registers no CommandSequence server");
    return probe.listing->names();
}

// The commands to run, of those the module registers.
std::vector<std::string> chosenCommands(const std::vector<std::string> &registered, const ValidateOptions &options)
{
    if (options.commands.empty()) return registered;
    for (const std::string &name : options.commands) {
        if (std::find(registered.begin(), registered.end(), name) != registered.end()) continue;
        std::string names;
        for (const std::string &known : registered) names += (names.empty() ? "" : ", ") + known;
        throw UsageError("validate --commands: the module has no command \"" + name + "\" (it has " + names + ")");
    }
    return options.commands;
}

// "TrovaSurf:17" as its command and seed.
std::pair<std::string, uint64_t> parseCaseName(const std::string &text)
{
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        throw UsageError("validate --reproduce: \"" + text + "\" is no case (COMMAND:SEED, e.g. TrovaSurf:17)");
    uint64_t seed = 0;
    const char *digits = text.data() + colon + 1, *end = text.data() + text.size();
    auto [stop, error] = std::from_chars(digits, end, seed);
    if (error != std::errc() || stop != end)
        throw UsageError("validate --reproduce: \"" + text.substr(colon + 1) + "\" is no seed (a decimal number)");
    return {text.substr(0, colon), seed};
}

// The module, checked by this program or by the Windows host under Wine.
struct Validated {
    std::optional<WineHost> wine;
    std::vector<std::string> commands;  // the names it registers
};

Validated openModule(const ValidateOptions &options)
{
    Validated validated;
    std::string error;
    if (sim::inspectModuleFile(options.module, error) == sim::ModuleFileKind::WindowsLibrary) {
        validated.wine = findWineHost(options.module);
        validated.commands = wineHostCommands(*validated.wine, options.timeoutMs);
        return validated;
    }
    validated.commands = probeLoad(options.module, options);
    return validated;
}

PoolSettings poolSettings(const ValidateOptions &options, const Validated &module)
{
    PoolSettings settings;
    settings.jobs = options.jobs != 0 ? options.jobs : usableCores();
    settings.timeoutMs = options.timeoutMs;
    settings.memoryLimit = options.memoryLimit;
    settings.module = options.module;
    if (module.wine) {
        settings.program = wineCaseProgram(*module.wine);
        settings.programModule = module.wine->module;
    }
    return settings;
}

ValidateOutcome reproduce(const Validated &module, const ValidateOptions &options)
{
    auto [name, seed] = parseCaseName(options.reproduce);
    if (std::find(module.commands.begin(), module.commands.end(), name) == module.commands.end())
        throw UsageError("validate --reproduce: the module has no command \"" + name + "\"");
    std::cout.flush();
    return reproduceCase({name, seed}, poolSettings(options, module), std::cout) ? ValidateOutcome::Found
                                                                                 : ValidateOutcome::Clean;
}

}  // namespace

ValidateOutcome runValidate(const ValidateOptions &options)
{
    if (options.seeds == 0) throw UsageError("validate --seeds: 1 at the least");
    if (options.timeoutMs <= 0) throw UsageError("validate --timeout-ms: 1 at the least");
    Validated module = openModule(options);
    if (!options.reproduce.empty()) return reproduce(module, options);

    std::vector<std::string> commands = chosenCommands(module.commands, options);
    ValidateResult result;
    result.module = options.module;
    result.firstSeed = options.firstSeed;
    result.seeds = options.seeds;
    std::vector<CaseJob> jobs;
    std::map<std::string, size_t> tallyOf;
    for (const std::string &command : commands) {
        tallyOf[command] = result.commands.size();
        result.commands.push_back({command, 0, {}});
        for (uint64_t s = 0; s < options.seeds; ++s) jobs.push_back({command, options.firstSeed + s});
    }
    PoolSettings settings = poolSettings(options, module);

    auto started = std::chrono::steady_clock::now();
    std::cout.flush();
    runCasePool(jobs, settings, [&](const CaseJob &job, CaseOutcome outcome) {
        CommandTally &tally = result.commands[tallyOf[job.command]];
        ++tally.cases;
        std::array<bool, categoryCount> seen{};
        for (Finding &finding : outcome.findings) {
            seen[static_cast<size_t>(finding.category)] = true;
            result.findings.push_back(std::move(finding));
        }
        for (size_t c = 0; c < categoryCount; ++c) tally.findings[c] += seen[c] ? 1 : 0;
        for (const std::string &name : outcome.unknownGlobals) ++result.unknownGlobals[name];
        if (!outcome.restartedBecause.empty()) ++result.restarts[outcome.restartedBecause];
    });
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::stable_sort(result.findings.begin(), result.findings.end(), [&](const Finding &a, const Finding &b) {
        size_t ta = 0, tb = 0;
        for (size_t i = 0; i < result.commands.size(); ++i) {
            if (result.commands[i].name == a.command) ta = i;
            if (result.commands[i].name == b.command) tb = i;
        }
        return ta != tb ? ta < tb : a.seed < b.seed;
    });

    writeTextSummary(std::cout, result);
    if (!options.json.empty()) files::writeWholeFile(options.json, validateJson(result));
    if (!options.junit.empty()) files::writeWholeFile(options.junit, validateJunit(result));
    return result.findings.empty() ? ValidateOutcome::Clean : ValidateOutcome::Found;
}

}  // namespace cli
