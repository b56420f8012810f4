#include "cli/running/module_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/failures.h"
#include "cli/outputs/display_text.h"
#include "sysdeps/console.h"
#include "sysdeps/faults.h"
#include "sysdeps/names.h"
#include "sysdeps/program_file.h"

namespace cli {

std::string defaultModulePath()
{
    std::string self = sysdeps::programFile();
    if (self.empty()) return WEXTOOLS_MODULE_FILE_NAME;
    return sysdeps::nameOf(sysdeps::pathOf(self).parent_path() / WEXTOOLS_MODULE_FILE_NAME);
}

namespace {

#ifndef _WIN32

// The first line a process wrote to standard error, read from its pipe.
class CapturedLine {
public:
    void take(int fd)
    {
        char buffer[4096];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
            if (text_.size() < 4096) text_.append(buffer, static_cast<size_t>(got));
    }
    std::string line() const { return text_.substr(0, text_.find('\n')); }

private:
    std::string text_;
};

// How the trial's process ended, for the line that tells it.
std::string howItEnded(int status)
{
    if (WIFSIGNALED(status)) {
        const char *name = sigabbrev_np(WTERMSIG(status));
        return "loading it ended its process by " +
               (name ? "SIG" + std::string(name) : "signal " + std::to_string(WTERMSIG(status)));
    }
    return "loading it ended its process with exit status " + std::to_string(WEXITSTATUS(status));
}

// What the trial's process found, written at its end into memory it shares
// with the program: a verdict the process reached and could tell, which an
// end by a signal or another exit leaves unwritten.
struct TrialVerdict {
    enum : char { none, loaded, refused } kind;
    char text[4095];  // for refused: the loader's words, as a load here would give them
};

[[noreturn]] void runTrial(const std::string &path, TrialVerdict &verdict)
{
    // Faults end the process as the system ends it, whatever handlers the
    // program has (a sanitizer's, in a test build).
    for (int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS}) std::signal(fault, SIG_DFL);
    std::string error;
    std::unique_ptr<sim::Module> module = sim::Module::load(path, error);
    bool loaded = module != nullptr;
    module.reset();
    std::strncpy(verdict.text, error.c_str(), sizeof verdict.text - 1);
    verdict.kind = loaded ? TrialVerdict::loaded : TrialVerdict::refused;
    _exit(0);
}

// Loads, starts and unloads the module in a child process; empty when it
// did all that, else why not: the loader's own words, or how the process
// ended with the first line it wrote.
std::string tryLoading(const std::string &path)
{
    void *shared = ::mmap(nullptr, sizeof(TrialVerdict), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return std::string("cannot try it in a process of its own: ") + std::strerror(errno);
    auto *verdict = new (shared) TrialVerdict{TrialVerdict::none, {}};
    int ends[2];
    bool captured = ::pipe2(ends, O_CLOEXEC) == 0;  // without one (no file descriptor left), uncaptured
    std::cout.flush();
    std::fflush(stderr);
    pid_t parent = ::getpid();
    pid_t child = ::fork();
    if (child < 0) {
        int error = errno;
        if (captured) ::close(ends[0]), ::close(ends[1]);
        ::munmap(shared, sizeof(TrialVerdict));
        return std::string("cannot try it in a process of its own: ") + std::strerror(error);
    }
    if (child == 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) _exit(2);
        if (captured) ::dup2(ends[1], STDERR_FILENO);
        runTrial(path, *verdict);
    }
    CapturedLine line;
    if (captured) {
        ::close(ends[1]);
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(trialLoadSeconds);
    int status = 0;
    bool overTime = false;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            overTime = true;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
            break;
        }
        pollfd ready{captured ? ends[0] : -1, POLLIN, 0};
        ::poll(&ready, 1, 20);
        if (captured) line.take(ends[0]);
    }
    if (captured) {
        line.take(ends[0]);
        ::close(ends[0]);
    }
    bool told = !overTime && WIFEXITED(status) && WEXITSTATUS(status) == 0 && verdict->kind != TrialVerdict::none;
    std::string why;
    if (overTime) {
        why = "loading it took longer than " + std::to_string(trialLoadSeconds) + " seconds, and was stopped";
    } else if (!told) {
        why = howItEnded(status);
        if (!line.line().empty()) why += " (the system's loader said: " + line.line() + ")";
    } else if (verdict->kind == TrialVerdict::refused) {
        why = std::string(verdict->text, ::strnlen(verdict->text, sizeof verdict->text));
    }
    ::munmap(shared, sizeof(TrialVerdict));
    return why;
}

#endif

// ---- a fault of the module's code while it loads or unloads here

#ifdef _WIN32
// The line's start, written before the load, and the filter it replaced.
std::string faultLineStart;

LONG WINAPI tellFaultAndEnd(EXCEPTION_POINTERS *pointers)
{
    DWORD code = pointers->ExceptionRecord->ExceptionCode;
    const char *name = sysdeps::exceptionName(code);
    char number[32];
    if (name == nullptr) {
        std::snprintf(number, sizeof number, "exception 0x%08lX", static_cast<unsigned long>(code));
        name = number;
    }
    sysdeps::writeAll(sysdeps::Stream::Error, faultLineStart);
    sysdeps::writeAll(sysdeps::Stream::Error, name);
    sysdeps::writeAll(sysdeps::Stream::Error, "\n");
    TerminateProcess(GetCurrentProcess(), 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

// While it lives, a fault the module's code does not handle itself ends
// the program with one line naming the exception, exit status 1. doing is
// the line's start after the file: "cannot load the module: loading it".
class FaultsTold {
public:
    FaultsTold(const std::string &path, const std::string &doing)
    {
        faultLineStart = "wextools: " + displayText(path) + ": " + doing + " ended its process by ";
        previous_ = SetUnhandledExceptionFilter(tellFaultAndEnd);
    }
    ~FaultsTold() { SetUnhandledExceptionFilter(previous_); }
    FaultsTold(const FaultsTold &) = delete;
    FaultsTold &operator=(const FaultsTold &) = delete;

private:
    LPTOP_LEVEL_EXCEPTION_FILTER previous_ = nullptr;
};
#else
constexpr int faults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
// The whole line for each fault, written before the load: a signal handler
// may only write what is ready.
std::string faultLines[std::size(faults)];

extern "C" void tellFaultAndEnd(int signal)
{
    for (size_t i = 0; i < std::size(faults); ++i)
        if (faults[i] == signal) {
            ssize_t ignored = ::write(STDERR_FILENO, faultLines[i].data(), faultLines[i].size());
            (void)ignored;
        }
    _exit(1);
}

// While it lives, a fault ends the program with one line, as a trial's
// would be told, exit status 1, instead of a death by the signal: a
// module's code may fault here and not in its trial (where the system
// placed it decides), which the trial cannot foresee. doing is the line's
// start after the file: "cannot load the module: loading it".
class FaultsTold {
public:
    FaultsTold(const std::string &path, const std::string &doing)
    {
        struct sigaction tell {};
        tell.sa_handler = tellFaultAndEnd;
        sigfillset(&tell.sa_mask);
        tell.sa_flags = SA_RESETHAND;
        for (size_t i = 0; i < std::size(faults); ++i) {
            faultLines[i] = "wextools: " + displayText(path) + ": " + doing + " ended its process by SIG" +
                            sigabbrev_np(faults[i]) + "\n";
            ::sigaction(faults[i], &tell, &previous_[i]);
        }
    }
    ~FaultsTold()
    {
        for (size_t i = 0; i < std::size(faults); ++i) ::sigaction(faults[i], &previous_[i], nullptr);
    }
    FaultsTold(const FaultsTold &) = delete;
    FaultsTold &operator=(const FaultsTold &) = delete;

private:
    struct sigaction previous_[std::size(faults)]{};
};
#endif

[[noreturn]] void cannotLoad(const std::string &path, std::string why)
{
    if (why.rfind(path + ": ", 0) == 0) why.erase(0, path.size() + 2);
    throw Failure(path + ": cannot load the module: " + why);
}

// The loader tells what the file is; a Windows module gets a hint instead of
// the loader's words.
void refuseWindowsModule(const std::string &path)
{
    std::string error;
    if (sim::inspectModuleFile(path, error) == sim::ModuleFileKind::WindowsLibrary)
        throw Failure(path + ": a module file built for Windows, for the host to load; on this system wextools runs "
                             "the one built beside it (" WEXTOOLS_MODULE_FILE_NAME ", the default)");
}

}  // namespace

std::unique_ptr<sim::Module> loadModuleHere(const std::string &path)
{
    refuseWindowsModule(path);
    std::string error;
    std::unique_ptr<sim::Module> module = sim::Module::load(path, error);
    if (!module) cannotLoad(path, error);
    return module;
}

LoadedModule::LoadedModule(std::unique_ptr<sim::Module> module, std::string path)
    : module_(std::move(module)), path_(std::move(path))
{
}

LoadedModule::~LoadedModule() { unload(); }

LoadedModule &LoadedModule::operator=(LoadedModule &&other) noexcept
{
    unload();
    module_ = std::move(other.module_);
    path_ = std::move(other.path_);
    return *this;
}

void LoadedModule::unload()
{
    if (!module_) return;
    FaultsTold told(path_, "unloading the module (its shut-down and its library's end)");
    module_.reset();
}

LoadedModule loadModule(const std::string &path)
{
    refuseWindowsModule(path);
#ifndef _WIN32
    if (std::string why = tryLoading(path); !why.empty()) cannotLoad(path, why);
#endif
    FaultsTold told(path, "cannot load the module: loading it");
    return LoadedModule(loadModuleHere(path), path);
}

}  // namespace cli
