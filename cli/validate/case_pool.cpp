#include "cli/validate/case_pool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "cli/children/keeper.h"
#include "cli/children/task_modes.h"
#include "cli/children/waits.h"
#include "cli/outputs/display_text.h"
#include "cli/validate/case_generator.h"
#include "cli/validate/case_protocol.h"
#include "cli/validate/case_runner.h"
#include "cli/validate/validate.h"
#include "sim/sim.h"

namespace cli {

namespace {

using children::Phase;

// ---- the case's process (a Linux module)

void runCaseHere(const std::string &path, const std::string &name, const std::string &seedText,
                 children::TaskContext &task)
{
    CaseWriter writer([&](uint8_t kind, std::string_view payload) { task.channel.send(kind, payload); });
    children::setFaultComposer(caseFault);
    uint64_t seed = std::strtoull(seedText.c_str(), nullptr, 10);
    children::beginMemoryLimit();
    std::string error;
    std::unique_ptr<sim::Module> module = sim::Module::load(path, error);
    if (!module) {
        writer.finding(Category::Crash, "", "the module could not be loaded for the case: " + error);
        return;
    }
    children::setFaultModule(&module->descriptor());
    writer.phase(children::TaskRecord::Loaded);
    if (const sim::Module::Command *command = module->find(name)) {
        GeneratedCase generated = makeCase(seed);
        CaseSink sink{
            [&](Category category, const std::string &rule, const std::string &detail) {
                writer.finding(category, rule, detail);
            },
            [&](const std::string &global) { writer.global(global); },
            {},
        };
        // Every case streams its trace, whether anyone reads it or not: a case
        // run for --reproduce then takes the very same steps, and its heap the
        // very same shape, as the case the run reported.
        sink.trace = [&](const std::string &line) { writer.trace(line); };
        runCase(*command, generated, sink);
    }
    writer.phase(children::TaskRecord::Unloading);
    module.reset();
}

children::KeeperPlan caseKeeper(const std::string &module)
{
    children::KeeperPlan plan;
    plan.body = [module](children::TaskContext &task) {
        if (task.words.size() == 2) runCaseHere(module, task.words[0], task.words[1], task);
    };
    plan.pristine = {"validate", module};
    plan.mode = "case";
    return plan;
}

children::KeeperPlan keeperFor(const PoolSettings &settings)
{
    if (settings.program.empty()) return caseKeeper(settings.module);
    children::KeeperPlan plan;
    plan.program = settings.program;
    plan.endStrays = false;  // Wine's server outlives the cases, for all of them
    return plan;
}

children::TaskRequest caseRequest(const CaseJob &job, const PoolSettings &settings)
{
    children::TaskRequest request;
    if (!settings.program.empty()) request.words = {"case", settings.programModule};
    // A task started afresh names the module; a forked one has it.
    if (settings.program.empty() && !children::tasksFork) request.words = {settings.module};
    request.words.push_back(job.command);
    request.words.push_back(std::to_string(job.seed));
    auto limit = children::Milliseconds(settings.timeoutMs);
    request.limits.up = children::Milliseconds(caseStartMs);
    request.limits.load = request.limits.work = request.limits.unload = limit;
    // Wine reserves more address space as it starts than any limit a case would have.
    request.memoryLimit = settings.program.empty() ? settings.memoryLimit : 0;
    return request;
}

// ---- the program's side

// What a case's records told, as they came.
struct Told {
    CaseOutcome outcome;

    void take(const children::Record &record)
    {
        if (std::optional<Finding> finding = findingOf(record)) {
            outcome.findings.push_back(std::move(*finding));
        } else if (record.kind == static_cast<uint8_t>(CaseRecord::Global)) {
            if (std::optional<std::string> name = textOf(record)) outcome.unknownGlobals.push_back(*name);
        }
    }
};

std::string lastWords(const children::TaskEnd &end)
{
    std::string output = end.output;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    size_t start = output.rfind('\n');
    std::string line = output.substr(start == std::string::npos ? 0 : start + 1);
    return line.empty() ? "" : " (its last words: \"" + line + "\")";
}

// What the case was doing as its process ended, by the phase it had told.
std::string when(Phase phase)
{
    switch (phase) {
    case Phase::Starting: return " before the case began";
    case Phase::Up:
    case Phase::Loaded: return " during the case";
    case Phase::Unloading: return " while the module was unloaded";
    case Phase::Finished: return " after the case had run to its end";
    }
    return "";
}

std::string limitText(int timeoutMs) { return std::to_string(timeoutMs) + " ms"; }

// How a case's process ended that neither finished the case nor told a
// fault that ended it: what a finding of its own, or a restart, says.
std::string howItEnded(const children::TaskEnd &end, const PoolSettings &settings)
{
    if (!end.started) return std::string("its process could not be started: ") + end.startError();
    if (end.timedOut) {
        switch (end.phase) {
        case Phase::Starting:
            return "its process did not come up within " + std::to_string(caseStartMs / 1000) + " s; ended";
        case Phase::Up: return "loading the module did not end within " + limitText(settings.timeoutMs) + "; ended";
        case Phase::Loaded: return "still running after the time limit; ended";
        case Phase::Unloading:
            return "unloading the module (its shut-down and its library's end) did not end within " +
                   limitText(settings.timeoutMs) + "; ended";
        case Phase::Finished: return "its process did not end after the case had run to its end; ended";
        }
    }
    if (end.keeperLost) {
        std::optional<std::string> signal = end.keeperSignal();
        return "the module ended the process that started the case's" + (signal ? " (by " + *signal + ")" : "") +
               when(end.phase);
    }
    if (std::optional<std::string> signal = end.endSignal(true)) return *signal + when(end.phase) + lastWords(end);
    return "the process ended with status " + std::to_string(end.exitStatus().value_or(-1)) + when(end.phase) +
           lastWords(end);
}

// The findings the end of the case's process adds to those its records told.
void addEndFindings(CaseOutcome &outcome, const children::TaskEnd &end, const PoolSettings &settings)
{
    if (end.memoryRefused) {
        Finding finding;
        finding.category = Category::Memory;
        finding.detail = "an allocation of " + std::to_string(*end.memoryRefused) +
                         " bytes was refused, past the memory limit of " + std::to_string(settings.memoryLimit >> 20) +
                         " MiB (--memory-limit)";
        outcome.findings.push_back(std::move(finding));
    }
    if (end.fault) {
        Finding finding;
        finding.category =
            end.faultCategory < categoryCount ? static_cast<Category>(end.faultCategory) : Category::Crash;
        finding.rule = end.faultRule;
        finding.detail = *end.fault;
        if (end.phase < Phase::Loaded) finding.detail += " (while the module was loaded)";
        if (end.phase >= Phase::Unloading) finding.detail += " (while the module was unloaded)";
        outcome.findings.push_back(std::move(finding));
    } else if (!end.finished()) {
        Finding finding;
        finding.category = end.timedOut ? Category::Hang : Category::Crash;
        finding.detail = howItEnded(end, settings);
        outcome.findings.push_back(std::move(finding));
    }
}

// A case's program that ended, or did not come up in time, before the case
// began, with no fault told: its process was not started as it should be
// (Wine, short of something for a moment), and the case is run once more
// before that counts.
bool startAgain(const children::TaskEnd &end, const CaseOutcome &told, const PoolSettings &settings,
                const std::string &restartedBecause)
{
    return !settings.program.empty() && restartedBecause.empty() && end.phase == Phase::Starting && !end.fault &&
           told.findings.empty();
}

struct Slot {
    std::unique_ptr<children::ChildRunner> runner;
    std::optional<CaseJob> job;
    std::string restartedBecause;  // how its first process ended, when this is the second
    Told told;
};

}  // namespace

void caseTaskMode(children::TaskContext &task)
{
    if (task.words.size() == 3) runCaseHere(task.words[0], task.words[1], task.words[2], task);
}

void commandsTaskMode(children::TaskContext &task)
{
    if (task.words.size() != 1) return;
    CaseWriter writer([&](uint8_t kind, std::string_view payload) { task.channel.send(kind, payload); });
    std::string error;
    std::unique_ptr<sim::Module> module = sim::Module::load(task.words[0], error);
    if (!module) {
        writer.refused(error);
        return;
    }
    writer.phase(children::TaskRecord::Loaded);
    for (const sim::Module::Command &command : module->commands()) writer.command(command.name);
    writer.phase(children::TaskRecord::Unloading);
    module.reset();
}

#ifndef _WIN32
int runValidateKeeper(const std::vector<std::string> &words)
{
    if (words.size() != 2 || words[0] != "validate") return 2;
    return children::keeperMain(caseKeeper(words[1]));
}
#endif

void runCasePool(const std::vector<CaseJob> &jobs, const PoolSettings &settings,
                 const std::function<void(const CaseJob &, CaseOutcome)> &done)
{
    std::vector<Slot> slots(std::max(1u, settings.jobs));
    for (Slot &slot : slots) slot.runner = std::make_unique<children::ChildRunner>(keeperFor(settings));
    std::deque<std::pair<CaseJob, std::string>> again;  // cases to start once more, and why, before the next new one
    size_t next = 0;
    auto busy = [&] { return std::count_if(slots.begin(), slots.end(), [](const Slot &s) { return s.job; }); };
    while (next < jobs.size() || !again.empty() || busy() > 0) {
        for (Slot &slot : slots) {
            if (slot.job || (next >= jobs.size() && again.empty())) continue;
            const bool restarting = !again.empty();
            CaseJob job = restarting ? again.front().first : jobs[next];
            if (std::optional<children::TaskEnd> refused = slot.runner->start(caseRequest(job, settings))) {
                if (busy() == 0)
                    throw std::runtime_error(std::string("cannot start a case: ") + std::strerror(refused->error));
                break;  // out of processes for now: wait for one to end
            }
            slot.restartedBecause = restarting ? again.front().second : "";
            slot.told = Told();
            slot.job = job;
            if (restarting)
                again.pop_front();
            else
                ++next;
        }
        children::Waits waits;
        for (const Slot &slot : slots)
            if (slot.job) slot.runner->addTo(waits);
        if (waits.wait() < 0 && errno != EINTR)
            throw std::runtime_error(std::string("cannot wait for the cases: ") + std::strerror(errno));
        for (Slot &slot : slots) {
            if (!slot.job) continue;
            std::optional<children::TaskEnd> end =
                slot.runner->service([&](const children::Record &record) { slot.told.take(record); });
            if (!end) continue;
            CaseJob job = *slot.job;
            slot.job.reset();
            if (startAgain(*end, slot.told.outcome, settings, slot.restartedBecause)) {
                again.emplace_back(job, howItEnded(*end, settings));
                continue;
            }
            CaseOutcome outcome = std::move(slot.told.outcome);
            addEndFindings(outcome, *end, settings);
            outcome.restartedBecause = slot.restartedBecause;
            for (Finding &finding : outcome.findings) {
                finding.command = job.command;
                finding.seed = job.seed;
            }
            done(job, std::move(outcome));
        }
    }
}

bool reproduceCase(const CaseJob &job, const PoolSettings &settings, std::ostream &out)
{
    GeneratedCase generated = makeCase(job.seed);
    out << "case " << displayText(job.command + ":" + std::to_string(job.seed)) << ": "
        << displayText(generated.describe()) << '\n'
        << std::flush;
    auto show = [&](const Finding &finding) {
        out << "finding: " << categoryName(finding.category)
            << (finding.rule.empty() ? "" : " [" + displayText(finding.rule) + "]") << "  "
            << displayText(finding.detail) << '\n'
            << std::flush;
    };
    children::ChildRunner runner(keeperFor(settings));
    size_t findings = 0;
    children::TaskEnd end = children::runTask(runner, caseRequest(job, settings), [&](const children::Record &record) {
        if (std::optional<Finding> finding = findingOf(record)) {
            ++findings;
            show(*finding);
        } else if (record.kind == static_cast<uint8_t>(CaseRecord::Trace)) {
            out << displayText(textOf(record).value_or("")) << '\n' << std::flush;
        } else if (record.kind == static_cast<uint8_t>(CaseRecord::Global)) {
            out << "global asked for that the host does not serve: \"" << displayText(textOf(record).value_or(""))
                << "\"\n"
                << std::flush;
        }
    });
    CaseOutcome ending;
    addEndFindings(ending, end, settings);
    for (const Finding &finding : ending.findings) show(finding);
    findings += ending.findings.size();
    if (end.outputBytes > 0) {
        out << "the module wrote " << end.outputBytes << " bytes of its own:\n";
        size_t at = 0;
        while (at < end.output.size()) {
            size_t stop = end.output.find('\n', at);
            if (stop == std::string::npos) stop = end.output.size();
            out << "  | " << displayText(end.output.substr(at, stop - at)) << '\n';
            at = stop + 1;
        }
    }
    out << findings << " finding(s); "
        << (end.finished() ? "the case ran to its end" : "the case's process ended: " + howItEnded(end, settings))
        << '\n';
    return findings > 0;
}

}  // namespace cli
