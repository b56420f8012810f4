// A module file that is a Windows DLL is validated by the validating host's
// Windows build, wextools-validate.exe, run under Wine: this side finds
// both, loads the module there first, and hands the cases to the pool as
// command lines of that program (cli/validate/windows_host.cpp says what
// each one does).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

struct WineHost {
    std::string wine;     // Wine's launcher, from PATH
    std::string program;  // wextools-validate.exe
    std::string module;   // the module file as Wine names it (drive Z: is /)
    std::string shown;    // the module file as the user named it, for messages
};

// Finds Wine on PATH and wextools-validate.exe in $WEXTOOLS_WINDOWS_VALIDATOR,
// beside this program, in the Windows build beside this build
// (../../windows/bin from this program's folder) or on PATH. Throws
// UsageError saying what is missing and how to get it.
WineHost findWineHost(const std::string &modulePath);

// Starts Wine (the first start in a new Wine prefix sets it up, which takes
// a while), then loads the module in the Windows program within timeoutMs:
// the names of the commands it registers. Throws UsageError when Wine cannot
// run the program or the module cannot be loaded.
std::vector<std::string> wineHostCommands(const WineHost &host, int timeoutMs);

// The first words of a case's command line: Wine and the Windows program;
// the pool adds "case", the module, command and seed.
std::vector<std::string> wineCaseProgram(const WineHost &host);

}  // namespace cli
