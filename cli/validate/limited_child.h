// A child process with a time limit, for what must run apart from the
// program (a module's first load, the Windows build of the validating host):
// what it writes to a pipe is read whole, and it is ended at the limit.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cli {

struct ChildEnd {
    bool started = false;   // false: no pipe or no process could be made
    bool timedOut = false;  // still running at the limit: it and its process group were ended
    int status = 0;         // as waitpid tells it
    std::string output;     // what it wrote to the pipe
};

// Forks; the child, in a process group of its own, runs body with the
// pipe's write end and ends with status 127 should body return (a body
// ends the process itself, or execs). Waits for it for timeoutMs at most;
// with startMs, for startMs until it writes the line "S" and from then on
// for timeoutMs (a program that takes a while to come up).
ChildEnd runLimitedChild(const std::function<void(int fd)> &body, int timeoutMs, int startMs = 0);

// Replaces this process with the program words[0] (a path, or a name
// looked for on PATH), giving it the words as its arguments; returns only
// when that fails, with errno saying why.
void execWords(std::vector<std::string> words);

}  // namespace cli
