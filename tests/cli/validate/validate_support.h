// What the tests of wextools validate share: where the module files of the
// Windows build are, whether Wine can run them here, the fault modules by
// name, and the program started with the Windows validating host named.
#pragma once

#include <string>
#include <vector>

#include "tests/cli/cli_process.h"

namespace validatetest {

enum class System { Linux, Windows };

// The windows preset's build (or the folder in WEXTOOLS_WINDOWS_BUILD),
// whose module files are checked under Wine.
std::string windowsBuild();
std::string windowsProgram();
// Why the Windows files cannot be checked here, or empty when they can.
std::string withoutWindows();

// A fault module of the tests, or a sound one, built for the given system.
std::string faultModule(System system, const std::string &name);
std::string soundModule(System system, const std::string &name);

// The sound modules of the tests, each written as a third party writes a
// module of its kind, some that could pass for faulty
// (modules/sound_module.cpp, modules/sound_module.c): by name, with what it
// does.
struct SoundModule {
    const char *name;
    const char *does;
};
extern const SoundModule soundModules[13];

// wextools validate with args, told where the Windows program is (which
// the Linux program runs a DLL's cases in under Wine); killed after
// deadlineSeconds. The program may be wextools.exe itself, under Wine.
clitest::Outcome validate(const std::vector<std::string> &args, std::vector<std::string> environment = {},
                          int deadlineSeconds = 600, clitest::Program program = clitest::Program::Linux);

}  // namespace validatetest
