// A module file that is a Windows DLL is validated by this program's
// Windows build, wextools.exe, run under Wine in its task modes with their
// records on its standard output (cli/children/task_modes.h): this side
// finds both, loads the module there first ("commands", after "ready" has
// seen Wine start), and hands the cases to the pool as command lines of
// that program ("case").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

struct WineHost {
    std::string wine;     // Wine's launcher, from PATH
    std::string program;  // wextools.exe
    std::string module;   // the module file as Wine names it (drive Z: is /)
    std::string shown;    // the module file as the user named it, for messages
};

// Finds Wine on PATH and wextools.exe in $WEXTOOLS_WINDOWS_PROGRAM,
// beside this program, in the Windows build beside this build
// (../../windows/bin from this program's folder) or on PATH. Throws
// UsageError saying what is missing and how to get it.
WineHost findWineHost(const std::string &modulePath);

// Starts Wine (the first start in a new Wine prefix sets it up, which takes
// a while), then loads the module in the Windows program within timeoutMs:
// the names of the commands it registers. Throws UsageError when Wine cannot
// run the program or the module cannot be loaded.
std::vector<std::string> wineHostCommands(const WineHost &host, int timeoutMs);

// The first words of a case's command line: Wine, the Windows program and
// its task mode of records on standard output; the pool adds "case", the
// module, command and seed.
std::vector<std::string> wineCaseProgram(const WineHost &host);

}  // namespace cli
