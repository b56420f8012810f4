// The runs whose outputs the Windows program must give as the Linux program
// gives them, byte for byte (same_outputs/cases.txt), and the check of one
// program's run against the Linux program's outputs kept in
// same_outputs/expected/. The Linux tests and the Windows tests share it,
// each running its own program.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sameoutputs {

struct Case {
    std::string name;
    int status = 0;
    std::vector<std::string> args;
};

std::vector<Case> readCases();

struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a case's words with the program in the folder given.
using Runner = std::function<Run(const std::vector<std::string> &args, const std::string &folder)>;

// Copies examples/ into a folder of the case's own, runs the case there and
// checks its status, its outputs and every file it wrote against expected/;
// modulePath is the module the program loads by default, as it names it.
// With WEXTOOLS_WRITE_LINUX_OUTPUTS set (for the Linux program only), it
// writes expected/ instead.
void checkCase(const Case &c, const Runner &run, const std::string &modulePath);

}  // namespace sameoutputs
