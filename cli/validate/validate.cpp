#include "cli/validate/validate.h"

#include <sys/wait.h>
#include <unistd.h>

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
#include "cli/validate/case_generator.h"
#include "cli/validate/case_pool.h"
#include "cli/validate/case_runner.h"
#include "cli/validate/limited_child.h"
#include "cli/validate/validate_report.h"
#include "cli/validate/wine_host.h"
#include "sim/rules.h"
#include "files/output_file.h"
#include "sim/sim.h"

namespace cli {

namespace {

// The module loaded first in a process of its own, so that a module whose
// start-up crashes or hangs is told as one that cannot be loaded. Empty
// when it loads; else the line that says why not.
std::string probeLoad(const std::string &path, int timeoutMs)
{
    ChildEnd end = runLimitedChild(
        [&](int fd) {
            std::string error;
            std::unique_ptr<sim::Module> module = sim::Module::load(path, error);
            std::string said = module ? "" : error;
            ssize_t written = write(fd, said.data(), said.size());
            static_cast<void>(written);
            _exit(module ? 0 : 1);
        },
        timeoutMs);
    if (!end.started) return "";  // no process: the load itself will tell
    if (end.timedOut) return path + ": loading it did not end within " + std::to_string(timeoutMs) + " ms";
    if (WIFSIGNALED(end.status))
        return path + ": loading it ended the process with " + strsignal(WTERMSIG(end.status)) +
               " (in the module's start-up or its library's initialisation)";
    if (WIFEXITED(end.status) && WEXITSTATUS(end.status) != 0)
        return end.output.empty() ? path + ": it cannot be loaded" : end.output;
    return "";
}

// A module file its headers show loadable here.
std::unique_ptr<sim::Module> loadForValidation(const std::string &path, int timeoutMs)
{
    std::string error;
    std::string why = probeLoad(path, timeoutMs);
    if (!why.empty()) throw UsageError(why);
    std::unique_ptr<sim::Module> module = sim::Module::load(path, error);
    if (!module) throw UsageError(error);
    if (module->commands().empty()) throw UsageError(path + ": the module registers no CommandSequence server");
    return module;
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

// The module, loaded in this process or by the Windows host under Wine.
struct Validated {
    std::unique_ptr<sim::Module> loaded;
    std::optional<WineHost> wine;
    std::vector<std::string> commands;  // the names it registers

    const sim::Module::Command *command(const std::string &name) const { return loaded ? loaded->find(name) : nullptr; }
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
    if (!error.empty()) throw UsageError(error);
    validated.loaded = loadForValidation(options.module, options.timeoutMs);
    for (const sim::Module::Command &command : validated.loaded->commands()) validated.commands.push_back(command.name);
    return validated;
}

ValidateOutcome reproduce(const Validated &module, const std::string &caseText)
{
    auto [name, seed] = parseCaseName(caseText);
    if (std::find(module.commands.begin(), module.commands.end(), name) == module.commands.end())
        throw UsageError("validate --reproduce: the module has no command \"" + name + "\"");
    if (module.wine) return wineReproduce(*module.wine, name, seed) ? ValidateOutcome::Found : ValidateOutcome::Clean;
    return reproduceCase(*module.command(name), seed, std::cout) == 0 ? ValidateOutcome::Clean : ValidateOutcome::Found;
}

// A line on standard error, on a terminal only, of how many cases have run
// and what they found so far, drawn at most ten times a second.
class CaseProgress {
public:
    explicit CaseProgress(uint64_t total) : total_(total), shown_(isatty(STDERR_FILENO) != 0) { draw(); }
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
    if (!options.reproduce.empty()) return reproduce(module, options.reproduce);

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
    PoolSettings settings;
    settings.jobs = options.jobs != 0 ? options.jobs : usableCores();
    settings.timeoutMs = options.timeoutMs;
    if (module.wine)
        settings.program = wineCaseProgram(*module.wine);
    else
        settings.module = moduleSpanOf(reinterpret_cast<const void *>(module.command(commands.front())->activate));

    auto started = std::chrono::steady_clock::now();
    std::cout.flush();
    const uint64_t total = commands.size() * options.seeds;
    {
        CaseProgress progress(total);
        for (uint64_t first = 0; first < total; first += casesPerBatch) {
            std::vector<CaseJob> jobs;
            for (uint64_t n = first; n < std::min(total, first + casesPerBatch); ++n) {
                const std::string &command = commands[n / options.seeds];
                jobs.push_back({command, module.command(command), options.firstSeed + n % options.seeds});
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
