/*
 * Finds the module files the validate tests run on and starts the program on them. A short module
 * name gains a prefix for its kind, then the folder and suffix of its system. The tests hand the
 * resulting path to validate, which puts the subcommand before their arguments and tells the
 * program where its Windows counterpart is.
 */
#include "tests/cli/validate/validate_support.h"

#include <cstdlib>
#include <filesystem>

namespace validatetest {

std::string windowsBuild() { return clitest::windowsBuild(); }

std::string windowsProgram() { return windowsBuild() + "/bin/wextools.exe"; }

std::string withoutWindows() { return clitest::withoutWindowsProgram(); }

namespace {

std::string testModule(System system, const std::string &file)
{
    // The Windows folder is asked for at run time, the Linux one is fixed when the tests are
    // compiled. The name "crash" arrives here as "fault_crash" and ends as fault_crash.so or
    // test-bin/fault_crash.dll.
    if (system == System::Windows) return windowsBuild() + "/test-bin/" + file + ".dll";
    return std::string(WEXTOOLS_FAULT_MODULES_DIR) + "/" + file + ".so";
}

}  // namespace

std::string faultModule(System system, const std::string &name) { return testModule(system, "fault_" + name); }

std::string soundModule(System system, const std::string &name) { return testModule(system, "sound_" + name); }

// The names serve as file names, through soundModule, and as parts of test names, so they must be
// unique and keep to letters, digits and underscores. The size is repeated in the header and must
// change with it.
const SoundModule soundModules[13] = {
    {"bounded_cache", "keeps a block for each of its first twenty activations, and no more after"},
    {"caching", "keeps a bounded cache of the surfaces of the meshes it met, across activations"},
    {"scopes", "counts and scans every layer scope, selects in the foreground"},
    {"host_commands", "selects through the host's commands, one given to evaluate, in an undo group"},
    {"panel", "asks for a number in a panel with a key handler"},
    {"info_reads", "reads every element's record, normal, vertex list and position, and the state query"},
    {"geometry_edits", "adds points and fans of faces, tags, moves and removes, in a modify session"},
    {"threads", "sorts on two threads of its own, joined before it selects"},
    {"thread_local", "keeps its working list in thread-local storage"},
    {"several_servers", "three commands in one file"},
    {"told_failure", "tells the user it cannot work outside edges mode and returns 5"},
    {"iterators", "walks with iterators and marks points in data areas of the session"},
    {"c", "written in C: classic scans and selects, the state query and a message"},
};

clitest::Outcome validate(const std::vector<std::string> &args, std::vector<std::string> environment,
                          int deadlineSeconds, clitest::Program program)
{
    clitest::Launch launch;
    launch.program = program;
    launch.environment = {"WEXTOOLS_WINDOWS_PROGRAM=" + windowsProgram()};
    // The caller's entries go after the default, so that a test can name another Windows program,
    // as the one with a missing wextools.exe does.
    launch.environment.insert(launch.environment.end(), environment.begin(), environment.end());
    launch.deadlineSeconds = deadlineSeconds;
    std::vector<std::string> words = {"validate"};
    words.insert(words.end(), args.begin(), args.end());
    return clitest::runCli(words, launch);
}

}  // namespace validatetest
