#include "cli/validate/wine_host.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "cli/failures.h"
#include "cli/validate/case_protocol.h"
#include "cli/validate/limited_child.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

constexpr const char *programName = "wextools-validate.exe";
// Wine's first start in a prefix it has not seen makes the prefix: tens of seconds.
constexpr int wineStartMs = 180000;

bool isProgram(const fs::path &path)
{
    std::error_code error;
    return fs::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

bool isFile(const fs::path &path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The first file of that name in a folder of PATH that is a program
// (mustRun) or any file (a Windows program, which Wine runs).
std::string onPath(const std::string &name, bool mustRun)
{
    const char *path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    size_t at = 0;
    while (at <= folders.size()) {
        size_t end = folders.find(':', at);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(at, end - at);
        at = end + 1;
        if (folder.empty()) continue;
        fs::path candidate = fs::path(folder) / name;
        if (mustRun ? isProgram(candidate) : isFile(candidate)) return candidate.string();
    }
    return "";
}

std::string findValidator()
{
    if (const char *chosen = std::getenv("WEXTOOLS_WINDOWS_VALIDATOR"); chosen != nullptr && *chosen != '\0') {
        if (!isFile(chosen))
            throw UsageError(std::string("validate: WEXTOOLS_WINDOWS_VALIDATOR names ") + chosen +
                             ", which is no file");
        return chosen;
    }
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        fs::path here = self.parent_path();
        for (const fs::path &candidate : {here / programName, here / ".." / ".." / "windows" / "bin" / programName})
            if (isFile(candidate)) return fs::weakly_canonical(candidate, error).string();
    }
    return onPath(programName, false);
}

// The path as Wine names it on the drive it maps to / (Z:, in every new prefix).
std::string wineName(const std::string &path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    return "Z:" + (error ? path : absolute.lexically_normal().string());
}

ChildEnd runWine(const WineHost &host, std::vector<std::string> words, int timeoutMs, int startMs = 0)
{
    words.insert(words.begin(), {host.wine, host.program});
    return runLimitedChild(
        [&](int fd) {
            dup2(fd, STDOUT_FILENO);
            close(fd);
            execWords(words);
        },
        timeoutMs, startMs);
}

std::string linesSaid(const std::string &output, char kind)
{
    std::string said;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        if (end > at && output[at] == kind) said += output.substr(at + 1, end - at - 1) + '\n';
        at = end + 1;
    }
    return said;
}

}  // namespace

WineHost findWineHost(const std::string &modulePath)
{
    WineHost host;
    host.wine = onPath("wine", true);
    if (host.wine.empty()) host.wine = onPath("wine64", true);
    if (host.wine.empty())
        throw UsageError(modulePath + " is a Windows DLL: validating it needs Wine, and there is no wine on PATH "
                                      "(on Debian: apt-get install wine)");
    host.program = findValidator();
    if (host.program.empty())
        throw UsageError(modulePath +
                         " is a Windows DLL: validating it needs wextools-validate.exe, the validating host's "
                         "Windows build, found neither in $WEXTOOLS_WINDOWS_VALIDATOR, beside this program, in "
                         "../../windows/bin from it nor on PATH (cmake --preset windows && cmake --build --preset "
                         "windows makes it, in build/windows/bin)");
    host.program = fs::absolute(host.program).string();
    host.module = wineName(modulePath);
    host.shown = modulePath;
    // Wine's own notes on what it does not implement would fill the terminal.
    setenv("WINEDEBUG", "-all", 0);
    return host;
}

std::vector<std::string> wineHostCommands(const WineHost &host, int timeoutMs)
{
    ChildEnd ready = runWine(host, {"ready"}, wineStartMs);
    if (!ready.started || ready.timedOut || linesSaid(ready.output, 'R').empty())
        throw UsageError(host.wine + " could not run " + host.program +
                         (ready.timedOut ? " within " + std::to_string(wineStartMs / 1000) + " s" : ""));
    ChildEnd loaded = runWine(host, {"commands", host.module}, timeoutMs, caseStartMs);
    const std::string &module = host.shown;
    if (loaded.timedOut)
        throw UsageError(module + ": loading it did not end within " + std::to_string(timeoutMs) + " ms");
    std::string refused = linesSaid(loaded.output, 'E');
    if (!refused.empty()) {
        refused.pop_back();
        // The loader names the file as Wine does; the user named it otherwise.
        if (refused.rfind(host.module, 0) == 0) refused.replace(0, host.module.size(), module);
        throw UsageError(refused);
    }
    std::string names = linesSaid(loaded.output, 'C');
    if (!WIFEXITED(loaded.status) || WEXITSTATUS(loaded.status) != 0)
        throw UsageError(module + ": loading it ended the Windows host's process with status " +
                         std::to_string(WIFEXITED(loaded.status) ? WEXITSTATUS(loaded.status) : -1) +
                         " (in the module's start-up or its library's initialisation)");
    std::vector<std::string> commands;
    size_t at = 0;
    while (at < names.size()) {
        size_t end = names.find('\n', at);
        commands.push_back(names.substr(at, end - at));
        at = end + 1;
    }
    if (commands.empty()) throw UsageError(module + ": the module registers no CommandSequence server");
    return commands;
}

std::vector<std::string> wineCaseProgram(const WineHost &host)
{
    return {host.wine, host.program, "case", host.module};
}

bool wineReproduce(const WineHost &host, const std::string &command, uint64_t seed)
{
    std::cout.flush();
    pid_t pid = fork();
    if (pid < 0) throw Failure("cannot start " + host.wine);
    if (pid == 0) {
        execWords({host.wine, host.program, "reproduce", host.module, command, std::to_string(seed)});
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return false;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return true;
    std::cout << "the case ended the Windows host's process ("
              << (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status)) : "a signal") << ")\n";
    return true;
}

}  // namespace cli
