// Runs the built wextools.exe as a process of its own, as a user's command
// line would (CreateProcessW, its words quoted as the C run-time parses
// them), its standard output and error caught in files of a scratch folder.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wintest {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program with args (UTF-8) in the folder cwd (when given), its
// standard input reading input; a run still going after deadlineSeconds is
// ended (status 255, its error output saying so).
Outcome runProgram(const std::vector<std::string> &args, const std::string &cwd = "", const std::string &input = "",
                   int deadlineSeconds = 120);

// The same with its standard output a pipe whose reader has gone.
Outcome runWithOutputClosed(const std::vector<std::string> &args, const std::string &cwd = "");

// A run started and left to go, its outputs thrown away, for a test that
// ends it at a moment of its choosing.
class Started {
public:
    Started(const std::vector<std::string> &args, const std::string &cwd);
    ~Started();
    Started(const Started &) = delete;
    Started &operator=(const Started &) = delete;

    // Ends it at once, as TerminateProcess does, and waits for its end.
    void kill();
    // Its exit status, once it has ended by itself.
    int wait();

private:
    PROCESS_INFORMATION process_{};
};

}  // namespace wintest
