#include "tests/cli/validate/validate_support.h"

#include <cstdlib>
#include <filesystem>

namespace validatetest {

std::string windowsBuild()
{
    if (const char *path = std::getenv("WEXTOOLS_WINDOWS_BUILD"); path != nullptr && *path != '\0') return path;
    return WEXTOOLS_SOURCE_DIR "/build/windows";
}

std::string windowsValidator() { return windowsBuild() + "/bin/wextools-validate.exe"; }

std::string withoutWindows()
{
    if (!std::filesystem::exists(windowsValidator()))
        return "no " + windowsValidator() + " (cmake --preset windows && cmake --build --preset windows makes it)";
    if (std::system("command -v wine >/dev/null 2>&1") != 0) return "no wine on PATH";
    return "";
}

namespace {

std::string testModule(System system, const std::string &file)
{
    if (system == System::Windows) return windowsBuild() + "/test-bin/" + file + ".dll";
    return std::string(WEXTOOLS_FAULT_MODULES_DIR) + "/" + file + ".so";
}

}  // namespace

std::string faultModule(System system, const std::string &name) { return testModule(system, "fault_" + name); }

std::string soundModule(System system, const std::string &name) { return testModule(system, "sound_" + name); }

clitest::Outcome validate(const std::vector<std::string> &args, std::vector<std::string> environment,
                          int deadlineSeconds)
{
    clitest::Launch launch;
    launch.environment = {"WEXTOOLS_WINDOWS_VALIDATOR=" + windowsValidator()};
    launch.environment.insert(launch.environment.end(), environment.begin(), environment.end());
    launch.deadlineSeconds = deadlineSeconds;
    std::vector<std::string> words = {"validate"};
    words.insert(words.end(), args.begin(), args.end());
    return clitest::runCli(words, launch);
}

}  // namespace validatetest
