// Runs the built wextools program as a subprocess, in a scratch folder of
// its own, and hands back its exit status and what it printed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace clitest {

// Which program a test runs: the Linux program, or wextools.exe of the
// windows preset's build (build/windows, or the build folder in
// WEXTOOLS_WINDOWS_BUILD) under Wine.
enum class Program { Linux, Windows };
std::string windowsBuild();
// Why wextools.exe cannot run here (it is not built, or there is no Wine),
// or empty when it can.
std::string withoutWindowsProgram();
// The words that start the program, before its own.
std::vector<std::string> programWords(Program program);

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;  // ends with a line of the test's own when the deadline killed the run
    bool killedAtDeadline = false;
};

// A folder of the test's own, removed when the object goes.
using ScratchDir = support::TempFolder;

// How the program is started: its working directory (when given), what its
// standard input reads, where its standard output goes (a file such as
// /dev/full; by default it is caught in Outcome::out), the largest file it
// may write (ulimit -f, in bytes), how many files it may have open (ulimit
// -n; it starts with standard input, output and error open only), whether
// it runs without the privileges of root, so that file permissions bind it
// even when the tests run as root, and whether it runs without /proc, as in
// a chroot or a small container (where the system allows no mount namespace
// to hide /proc in, the run's status is 125).
struct Launch {
    std::string cwd;
    std::string input;
    std::string output;
    std::optional<uint64_t> fileSizeLimit;
    std::optional<uint64_t> openFileLimit;  // ulimit -n
    bool unprivileged = false;
    bool withoutProc = false;
    // Variables set in its environment, NAME=VALUE each, over the test's own.
    std::vector<std::string> environment;
    // A run still going after this many seconds is killed (SIGKILL, status
    // 137), so that a test of something that must not hang cannot hang; the
    // outcome then says so.
    int deadlineSeconds = 120;
    Program program = Program::Linux;
};

// Runs the program with args; the working directory is cwd when given, and
// standard input reads input (nothing when none is given).
Outcome runCli(const std::vector<std::string> &args, const std::string &cwd = "", const std::string &input = "");
Outcome runCli(const std::vector<std::string> &args, const Launch &launch);

// Starts the program with args, its output thrown away, and returns at once.
pid_t startCli(const std::vector<std::string> &args, Program program = Program::Linux);
// Waits for a program started so: its exit status, or 128 + the signal that
// ended it; past the deadline (seconds, when given) it is killed first, and
// killed says so.
int waitCli(pid_t child, std::optional<int> deadlineSeconds = std::nullopt, bool *killed = nullptr);

// Runs the program with args, its standard error (and input) a terminal and
// its standard output the file at outputPath: err holds what the terminal
// showed, out what the file holds.
Outcome runOnTerminal(const std::vector<std::string> &args, const std::string &outputPath);

std::string readFile(const std::string &path);

// The processes whose command line names the text (a program started with
// a path of a test's folder, and the processes it forks, which keep its
// command line).
std::vector<pid_t> processesNaming(const std::string &text);

}  // namespace clitest
