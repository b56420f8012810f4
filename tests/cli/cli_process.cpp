/*
 * Starts the wextools program in a child process and gathers its exit status and what it printed.
 * A captured run forks, points the child's standard streams at files in a scratch folder, applies
 * the limits of its Launch and execs, while the parent waits in waitCli and then reads the files
 * back. A terminal run reads standard error from a pseudo-terminal instead. Setup that fails in
 * the child shows only as an exit status: 125 for a limit or privilege, 126 for a folder or output
 * file, 127 for the exec.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>

namespace clitest {

// A file that cannot be opened reads as an empty string, not as an error.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The arguments in cmdline are separated by null bytes, so a text that spans two arguments is not
// found. A process that ends during the scan reads as empty and does not match.
std::vector<pid_t> processesNaming(const std::string &text)
{
    std::vector<pid_t> found;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string line = readFile(entry.path().string() + "/cmdline");
        if (line.find(text) != std::string::npos) found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

std::string windowsBuild()
{
    // A variable set to nothing counts as unset.
    if (const char *path = std::getenv("WEXTOOLS_WINDOWS_BUILD"); path != nullptr && *path != '\0') return path;
    return WEXTOOLS_SOURCE_DIR "/build/windows";
}

std::string withoutWindowsProgram()
{
    std::string program = windowsBuild() + "/bin/wextools.exe";
    if (!std::filesystem::exists(program))
        return "no " + program + " (cmake --preset windows && cmake --build --preset windows makes it)";
    if (std::system("command -v wine >/dev/null 2>&1") != 0) return "no wine on PATH";
    return "";
}

std::vector<std::string> programWords(Program program)
{
#ifdef WEXTOOLS_CLI_PATH
    if (program == Program::Linux) return {WEXTOOLS_CLI_PATH};
#endif
    return {"wine", windowsBuild() + "/bin/wextools.exe"};
}

#ifdef WEXTOOLS_CLI_PATH
namespace {

// In the child, before exec: limits and privileges as launch asks.
void applyLaunch(const Launch &launch)
{
    // Splits at the first equals sign, so A=b=c sets A to b=c.
    for (const std::string &variable : launch.environment) {
        size_t equals = variable.find('=');
        if (equals == std::string::npos ||
            setenv(variable.substr(0, equals).c_str(), variable.c_str() + equals + 1, 1) != 0)
            _exit(125);
    }
    if (launch.fileSizeLimit) {
        // Soft and hard limit are the same, so a program without privileges cannot raise it again;
        // both survive the exec.
        rlimit limit{*launch.fileSizeLimit, *launch.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    // The three standard streams count too: a limit of 10 leaves the program 7 descriptors of its
    // own.
    if (launch.openFileLimit) {
        rlimit limit{*launch.openFileLimit, *launch.openFileLimit};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(125);
    }
    // Root can make the mount namespace at once; another user gains the right only inside a new
    // user namespace, hence the second try.
    if (launch.withoutProc) {
        // An empty file system over /proc, in a mount namespace of its own.
        if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(125);
        if (mount("none", "/proc", "tmpfs", 0, nullptr) != 0) _exit(125);
    }
    // Comes after the mount, which needs the privileges given up here. Groups go before the user,
    // since after setuid the process may no longer change them.
    if (launch.unprivileged && geteuid() == 0) {
        // A user namespace of its own takes root's power over files it does
        // not own; where none can be made, the user nobody.
        if (unshare(CLONE_NEWUSER) != 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(125);
    }
}

[[noreturn]] void execCli(const std::vector<std::string> &args, Program program)
{
    std::vector<std::string> words = programWords(program);
    // All words are in place before their addresses are taken, as growing the vector could move
    // the strings argv points to.
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Wine's own notes on what it does not implement are no output of the program's.
    if (program == Program::Windows) setenv("WINEDEBUG", "-all", 0);
    execvp(argv[0], argv.data());
    // Leaves by _exit, so the exit handlers and unwritten stdio buffers copied from the test
    // process do not run a second time.
    _exit(127);
}

}  // namespace
#endif

Outcome runCli(const std::vector<std::string> &args, const std::string &cwd, const std::string &input)
{
    Launch launch;
    launch.cwd = cwd;
    launch.input = input;
    return runCli(args, launch);
}

Outcome runCli(const std::vector<std::string> &args, const Launch &launch)
{
#ifdef WEXTOOLS_CLI_PATH
    // Files, not pipes, catch the output: a program that prints a lot cannot block on a reader
    // while the parent only waits. The folder goes when this function returns, so both are read
    // before that.
    ScratchDir capture;
    std::string outPath = capture.path("stdout"), errPath = capture.path("stderr");
    std::string inPath = capture.write("stdin", launch.input);
    pid_t child = fork();
    if (child == 0) {
        int in = open(inPath.c_str(), O_RDONLY);
        // When launch.output names a file, outPath is never created and Outcome::out stays empty.
        int out =
            open(launch.output.empty() ? outPath.c_str() : launch.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Nothing else this process (or the one that ran it) had open.
        close_range(STDERR_FILENO + 1, ~0U, 0);
        // The streams are already open, so a relative launch.output is resolved against the test's
        // working directory, not launch.cwd.
        if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) _exit(126);
        applyLaunch(launch);
        execCli(args, launch.program);
    }
    Outcome outcome;
    outcome.status = waitCli(child, launch.deadlineSeconds, &outcome.killedAtDeadline);
    outcome.out = readFile(outPath);
    outcome.err = readFile(errPath);
    if (outcome.killedAtDeadline)
        outcome.err += "\n[the test killed wextools at its deadline of " + std::to_string(launch.deadlineSeconds) +
                       " s: the run did not end in time, which is no verdict on what it ran]\n";
    return outcome;
#else
    (void)args;
    (void)launch;
    throw std::runtime_error("the wextools program is not built");
#endif
}

// The caller owns the child and has to reap it, with waitCli for instance.
pid_t startCli(const std::vector<std::string> &args, Program program)
{
#ifdef WEXTOOLS_CLI_PATH
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execCli(args, program);
    }
    return child;
#else
    (void)args;
    throw std::runtime_error("the wextools program is not built");
#endif
}

Outcome runOnTerminal(const std::vector<std::string> &args, const std::string &outputPath)
{
#ifdef WEXTOOLS_CLI_PATH
    int terminal = -1;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) throw std::runtime_error("forkpty failed");
    if (child == 0) {
        int file = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (file < 0 || dup2(file, STDOUT_FILENO) < 0) _exit(126);
        execCli(args, Program::Linux);
    }
    Outcome outcome;
    char buffer[4096];
    // Drains the terminal before waiting, since a program facing a full terminal buffer would
    // block and never exit. On Linux the read fails, rather than returning 0, once the last
    // process has closed its side; either ends the loop.
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) outcome.err.append(buffer, size_t(got));
    close(terminal);
    outcome.status = waitCli(child);
    outcome.out = readFile(outputPath);
    return outcome;
#else
    (void)args;
    (void)outputPath;
    throw std::runtime_error("the wextools program is not built");
#endif
}

int waitCli(pid_t child, std::optional<int> deadlineSeconds, bool *killed)
{
    int status = 0;
    if (killed != nullptr) *killed = false;
    if (deadlineSeconds) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(*deadlineSeconds);
        pid_t ended = 0;
        // With WNOHANG, 0 means the child is still running, so this polls every 2 ms until it ends
        // or time is up.
        while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
        if (ended == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (ended == 0) {
            // The child is not yet reaped, so its pid cannot have passed to another process. The
            // blocking wait below then collects it.
            kill(child, SIGKILL);
            if (killed != nullptr) *killed = true;
        }
    }
    // An interrupted wait is taken up again; any other failure, such as no such child, gives -1.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace clitest
