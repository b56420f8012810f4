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

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// A folder of the test's own, removed when the object goes.
using ScratchDir = support::TempFolder;

// How the program is started: its working directory (when given), what its
// standard input reads, where its standard output goes (a file such as
// /dev/full; by default it is caught in Outcome::out), the largest file it
// may write (ulimit -f, in bytes), and whether it runs without the
// privileges of root, so that file permissions bind it even when the tests
// run as root.
struct Launch {
    std::string cwd;
    std::string input;
    std::string output;
    std::optional<uint64_t> fileSizeLimit;
    bool unprivileged = false;
};

// Runs the program with args; the working directory is cwd when given, and
// standard input reads input (nothing when none is given).
Outcome runCli(const std::vector<std::string> &args, const std::string &cwd = "", const std::string &input = "");
Outcome runCli(const std::vector<std::string> &args, const Launch &launch);

// Starts the program with args, its output thrown away, and returns at once.
pid_t startCli(const std::vector<std::string> &args);
// Waits for a program started so: its exit status, or 128 + the signal that ended it.
int waitCli(pid_t child);

std::string readFile(const std::string &path);

}  // namespace clitest
