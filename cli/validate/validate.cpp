#include "cli/validate/validate.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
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
#include "sim/rules.h"
#include "files/output_file.h"
#include "sim/sim.h"
#include "sysdeps/console.h"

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
#ifndef _WIN32
    std::string error;
    if (sim::inspectModuleFile(options.module, error) == sim::ModuleFileKind::WindowsLibrary) {
        validated.wine = findWineHost(options.module);
        validated.commands = wineHostCommands(*validated.wine, options.timeoutMs);
        return validated;
    }
#endif
    validated.commands = probeLoad(options.module, options);
    return validated;
}

PoolSettings poolSettings(const ValidateOptions &options, [[maybe_unused]] const Validated &module)
{
    PoolSettings settings;
    settings.jobs = options.jobs != 0 ? options.jobs : usableCores();
    settings.timeoutMs = options.timeoutMs;
    settings.memoryLimit = options.memoryLimit;
    settings.module = options.module;
#ifndef _WIN32
    if (module.wine) {
        settings.program = wineCaseProgram(*module.wine);
        settings.programModule = module.wine->module;
    }
#endif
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

// A line on standard error, on a terminal only, of how many cases have run
// and what they found so far, drawn at most ten times a second.
class CaseProgress {
public:
    explicit CaseProgress(uint64_t total) : total_(total), shown_(sysdeps::isTerminal(sysdeps::Stream::Error))
    {
        draw();
    }
    ~CaseProgress()
    {
        if (shown_) std::fprintf(stderr, "\r\033[K");
    }
    CaseProgress(const CaseProgress &) = delete;
    CaseProgress &operator=(const CaseProgress &) = delete;

    void update(const ValidateResult &result)
    {
        done_ = result.cases();
        found_ = result.findings.size();
        if (std::chrono::steady_clock::now() - drawn_ >= std::chrono::milliseconds(100)) draw();
    }

private:
    uint64_t total_, done_ = 0;
    size_t found_ = 0;
    bool shown_;
    std::chrono::steady_clock::time_point drawn_;

    void draw()
    {
        if (!shown_) return;
        std::fprintf(stderr, "\rcases %llu of %llu: %zu finding(s)", static_cast<unsigned long long>(done_),
                     static_cast<unsigned long long>(total_), found_);
        std::fflush(stderr);
        drawn_ = std::chrono::steady_clock::now();
    }
};

// The cases handed to the pool at once: the jobs of a run of a billion
// seeds are made as they are needed, not all at the start.
constexpr uint64_t casesPerBatch = 8192;

}  // namespace

void writeRuleList(std::ostream &out)
{
    size_t width = 0;
    for (const sim::RuleText &rule : sim::ruleTexts)
        if (sim::isHostRule(rule.rule)) width = std::max(width, rule.name.size());
    for (const sim::RuleText &rule : sim::ruleTexts)
        if (sim::isHostRule(rule.rule))
            out << rule.name << std::string(width - rule.name.size() + 2, ' ') << rule.line << '\n';
}

ValidateOutcome runValidate(const ValidateOptions &options)
{
    Validated module = openModule(options);
    if (!options.reproduce.empty()) return reproduce(module, options);

    std::vector<std::string> commands = chosenCommands(module.commands, options);
    ValidateResult result;
    result.module = options.module;
    result.program = options.program;
    result.firstSeed = options.firstSeed;
    result.seeds = options.seeds;
    result.skippedRules = options.skippedRules;
    std::map<std::string, size_t> placeOf;
    for (const std::string &command : commands) {
        placeOf[command] = result.commands.size();
        result.commands.push_back({command, 0, {}});
    }
    PoolSettings settings = poolSettings(options, module);

    auto started = std::chrono::steady_clock::now();
    std::cout.flush();
    const uint64_t total = commands.size() * options.seeds;
    {
        CaseProgress progress(total);
        for (uint64_t first = 0; first < total; first += casesPerBatch) {
            std::vector<CaseJob> jobs;
            for (uint64_t n = first; n < std::min(total, first + casesPerBatch); ++n) {
                const std::string &command = commands[n / options.seeds];
                jobs.push_back({command, options.firstSeed + n % options.seeds});
            }
            runCasePool(jobs, settings, [&](const CaseJob &job, CaseOutcome outcome) {
                result.addCase(placeOf[job.command], outcome);
                progress.update(result);
            });
        }
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    writeTextSummary(std::cout, result);
    if (!options.json.empty()) files::writeWholeFile(options.json, validateJson(result));
    if (!options.junit.empty()) files::writeWholeFile(options.junit, validateJunit(result));
    return result.findings.empty() ? ValidateOutcome::Clean : ValidateOutcome::Found;
}

}  // namespace cli
