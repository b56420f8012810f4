#include "cli/validate/wine_host.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "cli/failures.h"
#include "cli/validate/case_protocol.h"
#include "cli/children/runner.h"
#include "cli/children/task_modes.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

constexpr const char *programName = "wextools.exe";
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

std::string findWindowsProgram()
{
    if (const char *chosen = std::getenv("WEXTOOLS_WINDOWS_PROGRAM"); chosen != nullptr && *chosen != '\0') {
        if (!isFile(chosen))
            throw UsageError(std::string("validate: WEXTOOLS_WINDOWS_PROGRAM names ") + chosen + ", which is no file");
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

// A task of the Windows program under Wine, its records to onRecord.
children::TaskEnd runWine(const WineHost &host, std::vector<std::string> words, children::TaskLimits limits,
                          const std::function<void(const children::Record &)> &onRecord)
{
    children::KeeperPlan plan;
    plan.program = wineCaseProgram(host);
    plan.endStrays = false;  // Wine's server outlives its processes, for all of them
    children::ChildRunner runner(plan);
    children::TaskRequest request;
    request.words = std::move(words);
    request.limits = limits;
    request.memoryLimit = 0;
    return children::runTask(runner, request, onRecord);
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
    host.program = findWindowsProgram();
    if (host.program.empty())
        throw UsageError(modulePath +
                         " is a Windows DLL: validating it needs wextools.exe, this program's Windows build, "
                         "found neither in $WEXTOOLS_WINDOWS_PROGRAM, beside this program, in "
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
    children::TaskLimits start;
    start.up = children::Milliseconds(wineStartMs);
    children::TaskEnd ready = runWine(host, {"ready"}, start, [](const children::Record &) {});
    if (!ready.finished())
        throw UsageError(host.wine + " could not run " + host.program +
                         (ready.timedOut ? " within " + std::to_string(wineStartMs / 1000) + " s" : ""));
    children::TaskLimits load;
    load.up = children::Milliseconds(caseStartMs);
    load.load = load.unload = children::Milliseconds(timeoutMs);
    std::vector<std::string> commands;
    std::optional<std::string> refused;
    children::TaskEnd loaded;
    // A process that ended before it began to load the module, telling
    // nothing, was not started as it should be (Wine, short of something
    // for a moment), as a case's may not be: it is started once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        loaded = runWine(host, {"commands", host.module}, load, [&](const children::Record &record) {
            if (record.kind == static_cast<uint8_t>(CaseRecord::Command))
                commands.push_back(textOf(record).value_or(""));
            if (record.kind == static_cast<uint8_t>(CaseRecord::Refused)) refused = textOf(record).value_or("");
        });
        if (loaded.phase != children::Phase::Starting || loaded.fault || refused || !commands.empty()) break;
    }
    const std::string &module = host.shown;
    if (loaded.timedOut && loaded.phase < children::Phase::Loaded)
        throw UsageError(module + ": loading it did not end within " + std::to_string(timeoutMs) + " ms");
    if (refused) {
        // The loader names the file as Wine does; the user named it otherwise.
        if (refused->rfind(host.module, 0) == 0) refused->replace(0, host.module.size(), module);
        throw UsageError(*refused);
    }
    // A module loaded and listed whose unload then failed is the cases' to find.
    if (!loaded.finished() && loaded.phase < children::Phase::Unloading)
        throw UsageError(module + ": loading it ended the Windows host's process " + children::endedBy(loaded) +
                         " (in the module's start-up or its library's initialisation)");
    if (commands.empty()) throw UsageError(module + ": the module registers no CommandSequence server");
    return commands;
}

std::vector<std::string> wineCaseProgram(const WineHost &host)
{
    return {host.wine, host.program, children::wineTaskArgument};
}

}  // namespace cli
