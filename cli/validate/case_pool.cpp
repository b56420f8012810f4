#include "cli/validate/case_pool.h"

#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <deque>
#include <map>

#include "cli/validate/case_generator.h"
#include "cli/validate/case_protocol.h"
#include "cli/validate/fault_line.h"
#include "cli/validate/limited_child.h"
#include "cli/validate/case_runner.h"

namespace cli {

namespace {

// ---- the case's process.

int reportFd = -1;
ModuleSpan faultSpan;

void writeAll(const char *text, size_t length)
{
    while (length > 0) {
        ssize_t written = write(reportFd, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void writeLine(char kind, std::initializer_list<std::string_view> fields)
{
    std::string line = protocolLine(kind, fields);
    writeAll(line.data(), line.size());
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "a signal";
    }
}

void onFault(int signal, siginfo_t *info, void *context)
{
    Fault fault;
    fault.name = signalName(signal);
#if defined(__x86_64__)
    const auto *machine = &static_cast<ucontext_t *>(context)->uc_mcontext;
    fault.pc = static_cast<uintptr_t>(machine->gregs[REG_RIP]);
    fault.write = (machine->gregs[REG_ERR] & 2) != 0;  // the page fault's error code: a write
#elif defined(__aarch64__)
    fault.pc = static_cast<uintptr_t>(static_cast<ucontext_t *>(context)->uc_mcontext.pc);
#else
    static_cast<void>(context);
#endif
    fault.memory = signal == SIGSEGV || signal == SIGBUS;
    fault.address = fault.memory ? info->si_addr : nullptr;
    fault.moduleBase = faultSpan.base;
    fault.moduleEnd = faultSpan.end;
    FixedText line = faultLine(fault);
    writeAll(line.text, line.length);
    _exit(128 + signal);
}

void catchFaults()
{
    static char alternateStack[1 << 16];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS}) sigaction(signal, &action, nullptr);
}

// What the case's program and the module it loads say on their own goes nowhere.
void quietOutputs()
{
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet < 0) return;
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    close(quiet);
}

// The case's program in this process, its standard output the pipe; in a
// process group of its own, so that ending a hung case ends every process
// the program started (Wine's among them).
[[noreturn]] void execInChild(const CaseJob &job, const std::vector<std::string> &program, int fd)
{
    setpgid(0, 0);
    quietOutputs();
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);  // what Wine says of a process it could not run
    close(fd);
    std::vector<std::string> words = program;
    words.push_back(job.command);
    words.push_back(std::to_string(job.seed));
    execWords(std::move(words));
    std::string line =
        protocolLine('F', {categoryName(Category::Crash), "",
                           "the case's program " + program[0] + " could not be started: " + strerror(errno)});
    reportFd = STDOUT_FILENO;
    writeAll(line.data(), line.size());
    _exit(127);
}

[[noreturn]] void runInChild(const CaseJob &job, int fd)
{
    reportFd = fd;
    quietOutputs();
    catchFaults();
    writeLine('S', {});
    GeneratedCase generated = makeCase(job.seed);
    CaseSink sink{
        [](Category category, const std::string &rule, const std::string &detail) {
            writeLine('F', {categoryName(category), rule, detail});
        },
        [](const std::string &name) { writeLine('G', {name}); },
    };
    runCase(*job.loaded, generated, sink, nullptr);
    writeLine('D', {});
    _exit(0);
}

// ---- the parent's side.

struct Running {
    CaseJob job;
    pid_t pid = -1;
    int fd = -1;
    std::string output;
    std::chrono::steady_clock::time_point deadline;
    bool timedOut = false;
    std::string restartedBecause;  // how its first process ended, when this is the second
    bool begun = false;            // the case's time limit runs from when its process said it is up
};

// A case's program that ended, or did not come up in time, before the
// case began, with no fault told: its process was not started as it should
// be (Wine, short of something for a moment), and the case is run once
// more before that counts.
bool startAgain(const Running &running, const CaseReport &report, const PoolSettings &settings)
{
    return !settings.program.empty() && running.restartedBecause.empty() && !report.begun && !report.done &&
           !report.ended;
}

// How a case's process ended that neither finished the case nor told a
// fault that ended it: what a finding of its own, or a restart, says.
std::string howItEnded(const Running &running, const CaseReport &report, int status)
{
    if (running.timedOut && !report.begun)
        return "its process did not come up within " + std::to_string(caseStartMs / 1000) + " s; ended";
    if (running.timedOut) return "still running after the time limit; ended";
    std::string said = report.begun ? " during the case" : " before the case began";
    if (!report.other.empty()) said += " (its last words: \"" + report.other + "\")";
    if (WIFSIGNALED(status))
        return std::string(signalName(WTERMSIG(status))) + " (" + strsignal(WTERMSIG(status)) + ")" + said;
    return "the process ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + said;
}

CaseOutcome outcomeOf(const Running &running, CaseReport report, int status)
{
    CaseOutcome outcome = std::move(report.outcome);
    outcome.restartedBecause = running.restartedBecause;
    if (running.timedOut || (!report.done && !report.ended)) {
        Finding finding;
        finding.category = running.timedOut ? Category::Hang : Category::Crash;
        finding.detail = howItEnded(running, report, status);
        outcome.findings.push_back(std::move(finding));
    }
    for (Finding &finding : outcome.findings) {
        finding.command = running.job.command;
        finding.seed = running.job.seed;
    }
    return outcome;
}

bool spawn(Running &running, const std::map<pid_t, Running> &others, const std::vector<std::string> &program)
{
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        for (const auto &[otherPid, other] : others) close(other.fd);
        if (!program.empty()) execInChild(running.job, program, fds[1]);
        runInChild(running.job, fds[1]);
    }
    close(fds[1]);
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    if (!program.empty()) setpgid(pid, pid);  // as the child does, whichever comes first
    running.pid = pid;
    running.fd = fds[0];
    return true;
}

}  // namespace

ModuleSpan moduleSpanOf(const void *code)
{
    ModuleSpan span;
    Dl_info info{};
    if (dladdr(code, &info) == 0 || info.dli_fbase == nullptr) return span;
    span.file = info.dli_fname != nullptr ? info.dli_fname : "";
    span.base = reinterpret_cast<uintptr_t>(info.dli_fbase);
    struct Search {
        uintptr_t base;
        uintptr_t end;
    } search{span.base, span.base};
    dl_iterate_phdr(
        [](dl_phdr_info *object, size_t, void *data) -> int {
            auto *wanted = static_cast<Search *>(data);
            for (int i = 0; i < object->dlpi_phnum; ++i) {
                const auto &segment = object->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD) continue;
                uintptr_t start = object->dlpi_addr + segment.p_vaddr;
                if (start > wanted->base + (1ull << 32) || object->dlpi_addr != wanted->base) continue;
                wanted->end = std::max<uintptr_t>(wanted->end, start + segment.p_memsz);
            }
            return 0;
        },
        &search);
    span.end = search.end;
    return span;
}

void runCasePool(const std::vector<CaseJob> &jobs, const PoolSettings &settings,
                 const std::function<void(const CaseJob &, CaseOutcome)> &done)
{
    faultSpan = settings.module;
    std::map<pid_t, Running> running;
    std::deque<std::pair<CaseJob, std::string>> again;  // cases to start once more, and why, before the next new one
    size_t next = 0;
    const unsigned width = std::max(1u, settings.jobs);
    while (next < jobs.size() || !again.empty() || !running.empty()) {
        while (running.size() < width && (next < jobs.size() || !again.empty())) {
            Running started;
            const bool restarting = !again.empty();
            started.job = restarting ? again.front().first : jobs[next];
            if (restarting) started.restartedBecause = again.front().second;
            started.deadline = std::chrono::steady_clock::now() +
                               std::chrono::milliseconds(settings.program.empty() ? settings.timeoutMs : caseStartMs);
            if (!spawn(started, running, settings.program)) {
                if (running.empty()) throw std::runtime_error(std::string("cannot start a case: ") + strerror(errno));
                break;  // out of processes for now: wait for one to end
            }
            if (restarting)
                again.pop_front();
            else
                ++next;
            running.emplace(started.pid, std::move(started));
        }
        std::vector<pollfd> polls;
        auto now = std::chrono::steady_clock::now();
        auto wait = std::chrono::milliseconds(INT_MAX);
        for (auto &[pid, entry] : running) {
            polls.push_back({entry.fd, POLLIN, 0});
            wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(entry.deadline - now));
        }
        int timeout = static_cast<int>(std::max<long long>(0, wait.count()) + 1);
        if (poll(polls.data(), polls.size(), timeout) < 0 && errno != EINTR)
            throw std::runtime_error(std::string("poll: ") + strerror(errno));
        now = std::chrono::steady_clock::now();
        size_t index = 0;
        std::vector<pid_t> ended;
        for (auto &[pid, entry] : running) {
            const pollfd &polled = polls[index++];
            bool finished = false;
            if ((polled.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char buffer[4096];
                ssize_t got = read(entry.fd, buffer, sizeof buffer);
                if (got > 0) {
                    entry.output.append(buffer, static_cast<size_t>(got));
                    if (!entry.begun && caseBegun(entry.output)) {
                        entry.begun = true;
                        entry.deadline = now + std::chrono::milliseconds(settings.timeoutMs);
                    }
                } else if (got == 0 || errno != EINTR)
                    finished = true;
            }
            if (!finished && now >= entry.deadline) {
                if (!settings.program.empty()) kill(-entry.pid, SIGKILL);
                kill(entry.pid, SIGKILL);
                entry.timedOut = true;
                finished = true;
            }
            if (finished) ended.push_back(pid);
        }
        for (pid_t pid : ended) {
            Running entry = std::move(running.at(pid));
            running.erase(pid);
            close(entry.fd);
            int status = 0;
            while (waitpid(entry.pid, &status, 0) < 0 && errno == EINTR) {}
            CaseReport report = readCaseReport(entry.output);
            if (startAgain(entry, report, settings))
                again.emplace_back(entry.job, howItEnded(entry, report, status));
            else
                done(entry.job, outcomeOf(entry, std::move(report), status));
        }
    }
}

}  // namespace cli
