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

#include "cli/failures.h"
#include "cli/outputs/display_text.h"
#include "cli/running/batch.h"
#include "cli/validate/case_generator.h"
#include "cli/validate/case_pool.h"
#include "cli/validate/case_runner.h"
#include "cli/validate/validate_report.h"
#include "files/output_file.h"
#include "sim/sim.h"

namespace cli {

namespace {

// The module loaded first in a process of its own, so that a module whose
// start-up crashes or hangs is told as one that cannot be loaded. Empty
// when it loads; else the line that says why not.
std::string probeLoad(const std::string &path, int timeoutMs)
{
    int fds[2];
    if (pipe(fds) != 0) return "";  // no pipe: the load itself will tell
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string error;
        std::unique_ptr<sim::Module> module = sim::Module::load(path, error);
        std::string said = module ? "" : error;
        ssize_t written = write(fds[1], said.data(), said.size());
        static_cast<void>(written);
        _exit(module ? 0 : 1);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return "";
    }
    std::string said;
    char buffer[1024];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    bool ended = false;
    while (!ended) {
        ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got > 0) {
            said.append(buffer, static_cast<size_t>(got));
            continue;
        }
        break;  // the child's end is closed: it has ended or is ending
    }
    while (!ended) {
        pid_t waited = waitpid(pid, &status, WNOHANG);
        if (waited == pid) {
            ended = true;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            close(fds[0]);
            return path + ": loading it did not end within " + std::to_string(timeoutMs) + " ms";
        } else {
            usleep(1000);
        }
    }
    close(fds[0]);
    if (WIFSIGNALED(status))
        return path + ": loading it ended the process with " + strsignal(WTERMSIG(status)) +
               " (in the module's start-up or its library's initialisation)";
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return said.empty() ? path + ": it cannot be loaded" : said;
    return "";
}

std::unique_ptr<sim::Module> loadForValidation(const std::string &path, int timeoutMs)
{
    std::string error;
    if (sim::inspectModuleFile(path, error) == sim::ModuleFileKind::WindowsLibrary)
        throw UsageError(error + "; validating it needs the Windows build of the validating host under Wine, "
                                 "which this build of wextools does not have");
    if (!error.empty()) throw UsageError(error);
    std::string why = probeLoad(path, timeoutMs);
    if (!why.empty()) throw UsageError(why);
    std::unique_ptr<sim::Module> module = sim::Module::load(path, error);
    if (!module) throw UsageError(error);
    if (module->commands().empty()) throw UsageError(path + ": the module registers no CommandSequence server");
    return module;
}

std::vector<const sim::Module::Command *> chosenCommands(const sim::Module &module, const ValidateOptions &options)
{
    std::vector<const sim::Module::Command *> chosen;
    if (options.commands.empty()) {
        for (const sim::Module::Command &command : module.commands()) chosen.push_back(&command);
        return chosen;
    }
    for (const std::string &name : options.commands) {
        const sim::Module::Command *command = module.find(name);
        if (command == nullptr) {
            std::string names;
            for (const sim::Module::Command &known : module.commands())
                names += (names.empty() ? "" : ", ") + known.name;
            throw UsageError("validate --commands: the module has no command \"" + name + "\" (it has " + names + ")");
        }
        chosen.push_back(command);
    }
    return chosen;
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

ValidateOutcome reproduce(const sim::Module &module, const std::string &caseText)
{
    auto [name, seed] = parseCaseName(caseText);
    const sim::Module::Command *command = module.find(name);
    if (command == nullptr) throw UsageError("validate --reproduce: the module has no command \"" + name + "\"");
    GeneratedCase generated = makeCase(seed);
    std::cout << "case " << displayText(caseText) << ": " << displayText(generated.describe()) << '\n';
    size_t findings = 0;
    CaseSink sink{
        [&](Category category, const std::string &rule, const std::string &detail) {
            ++findings;
            std::cout << "finding: " << categoryName(category) << (rule.empty() ? "" : " [" + rule + "]") << "  "
                      << displayText(detail) << '\n';
        },
        [&](const std::string &global) {
            std::cout << "global asked for that the host does not serve: \"" << displayText(global) << "\"\n";
        },
    };
    std::cout.flush();
    runCase(*command, generated, sink, &std::cout);
    std::cout << findings << " finding(s) in process (a crash or hang ends this process instead)\n";
    return findings == 0 ? ValidateOutcome::Clean : ValidateOutcome::Found;
}

}  // namespace

ValidateOutcome runValidate(const ValidateOptions &options)
{
    if (options.seeds == 0) throw UsageError("validate --seeds: 1 at the least");
    if (options.timeoutMs <= 0) throw UsageError("validate --timeout-ms: 1 at the least");
    std::unique_ptr<sim::Module> module = loadForValidation(options.module, options.timeoutMs);
    if (!options.reproduce.empty()) return reproduce(*module, options.reproduce);

    std::vector<const sim::Module::Command *> commands = chosenCommands(*module, options);
    ValidateResult result;
    result.module = options.module;
    result.firstSeed = options.firstSeed;
    result.seeds = options.seeds;
    std::vector<CaseJob> jobs;
    std::map<const sim::Module::Command *, size_t> tallyOf;
    for (const sim::Module::Command *command : commands) {
        tallyOf[command] = result.commands.size();
        result.commands.push_back({command->name, 0, {}});
        for (uint64_t s = 0; s < options.seeds; ++s) jobs.push_back({command, options.firstSeed + s});
    }
    PoolSettings settings;
    settings.jobs = options.jobs != 0 ? options.jobs : usableCores();
    settings.timeoutMs = options.timeoutMs;
    settings.module = moduleSpanOf(reinterpret_cast<const void *>(commands.front()->activate));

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
