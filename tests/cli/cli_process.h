// Runs the built wextools program as a subprocess, in a scratch folder of
// its own, and hands back its exit status and what it printed.
#pragma once

#include <string>
#include <vector>

namespace clitest {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// A fresh folder under the test temp dir, removed when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    std::string path(const std::string &name) const;
    std::string write(const std::string &name, const std::string &content) const;  // returns the path

private:
    std::string dir_;
};

// Runs the program with args; the working directory is cwd when given, and
// standard input reads input (nothing when none is given).
Outcome runCli(const std::vector<std::string> &args, const std::string &cwd = "", const std::string &input = "");

std::string readFile(const std::string &path);

}  // namespace clitest
