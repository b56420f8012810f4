#include "cli/validate/limited_child.h"

#include "cli/validate/case_protocol.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace cli {

ChildEnd runLimitedChild(const std::function<void(int fd)> &body, int timeoutMs, int startMs)
{
    ChildEnd end;
    int fds[2];
    if (pipe(fds) != 0) return end;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return end;
    }
    if (pid == 0) {
        close(fds[0]);
        setpgid(0, 0);
        body(fds[1]);
        _exit(127);
    }
    close(fds[1]);
    setpgid(pid, pid);
    end.started = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(startMs > 0 ? startMs : timeoutMs);
    bool begun = startMs <= 0;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            end.timedOut = true;
            break;
        }
        pollfd polled{fds[0], POLLIN, 0};
        int ready = poll(&polled, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char buffer[4096];
        ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got > 0) {
            end.output.append(buffer, static_cast<size_t>(got));
            if (!begun && caseBegun(end.output)) {
                begun = true;
                deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            }
        } else if (got == 0 || errno != EINTR) {
            break;  // the child's end is closed: it has ended or is ending
        }
    }
    if (end.timedOut) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
    } else {
        // The pipe closed but the process may linger: it gets the time left.
        while (waitpid(pid, &end.status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                end.timedOut = true;
                kill(-pid, SIGKILL);
                kill(pid, SIGKILL);
                break;
            }
            usleep(1000);
        }
        if (!end.timedOut) {
            close(fds[0]);
            return end;
        }
    }
    while (waitpid(pid, &end.status, 0) < 0 && errno == EINTR) {}
    close(fds[0]);
    return end;
}

void execWords(std::vector<std::string> words)
{
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
}

}  // namespace cli
