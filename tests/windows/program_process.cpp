/*
 * Starts the program with CreateProcessW and gathers its exit status and what it wrote. Two ways
 * lead through start(): runWith feeds input from a scratch file, waits up to a deadline and reads
 * the captured streams back, while Started leaves the process running until kill, wait or its
 * destructor. The standard handles must be inheritable and open when start() is called, and the
 * caller closes its own copies right after. start() hands over the process and thread handles,
 * which its caller must close.
 */
#include "tests/windows/program_process.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "cli/children/windows_io.h"
#include "sysdeps/names.h"
#include "tests/support/temp_folder.h"

namespace wintest {
namespace {

std::string readAll(const std::string &path)
{
    std::ifstream in(sysdeps::pathOf(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An inheritable handle to a file, for the child's standard streams.
HANDLE inheritable(const std::string &path, bool write)
{
    // TRUE makes the handle itself inheritable; the child gets it only because start() also asks
    // for inheritance.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileW(sysdeps::wideOf(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null.
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
    return file;
}

std::vector<std::string> programWords(const std::vector<std::string> &args)
{
    // The program's path comes first because CreateProcessW gets no separate program name and
    // takes it from the first word of the line.
    std::vector<std::string> words = {WEXTOOLS_CLI_PATH};
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

PROCESS_INFORMATION start(const std::vector<std::string> &args, const std::string &cwd, HANDLE in, HANDLE out,
                          HANDLE err)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without this flag the three handles set below are ignored.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    // Kept in a variable that can be changed, since CreateProcessW may write into the command line
    // it is given.
    std::wstring line = cli::children::windows::commandLine(programWords(args));
    std::wstring folder = sysdeps::wideOf(cwd);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        cwd.empty() ? nullptr : folder.c_str(), &startup, &process))
        throw std::runtime_error("cannot start " WEXTOOLS_CLI_PATH ": error " + std::to_string(GetLastError()));
    return process;
}

}  // namespace

namespace {

// Runs the program with output as its standard output (none: a file,
// caught in the outcome).
Outcome runWith(const std::vector<std::string> &args, const std::string &cwd, const std::string &input,
                int deadlineSeconds, HANDLE output)
{
    // Removed with its files on return, so the outputs are read into the outcome before that.
    support::TempFolder capture;
    std::string inPath = capture.write("stdin", input);
    HANDLE in = inheritable(inPath, false), err = inheritable(capture.path("stderr"), true);
    // A handle passed in as output is taken over: it is closed below with the other two.
    HANDLE out = output != nullptr ? output : inheritable(capture.path("stdout"), true);
    PROCESS_INFORMATION process = start(args, cwd, in, out, err);
    for (HANDLE handle : {in, out, err}) CloseHandle(handle);
    Outcome outcome;
    // The wait counts in milliseconds, so 120 seconds become 120000.
    bool ended = WaitForSingleObject(process.hProcess, static_cast<DWORD>(deadlineSeconds) * 1000) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process.hProcess, 255);
        // TerminateProcess returns before the process is gone; the exit code and the captured
        // files are final only after this wait.
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    outcome.status = static_cast<int>(code);
    if (output == nullptr) outcome.out = readAll(capture.path("stdout"));
    outcome.err = readAll(capture.path("stderr"));
    if (!ended)
        outcome.err += "\n[the test ended wextools.exe at its deadline of " + std::to_string(deadlineSeconds) + " s]\n";
    return outcome;
}

}  // namespace

Outcome runProgram(const std::vector<std::string> &args, const std::string &cwd, const std::string &input,
                   int deadlineSeconds)
{
    return runWith(args, cwd, input, deadlineSeconds, nullptr);
}

Outcome runWithOutputClosed(const std::vector<std::string> &args, const std::string &cwd)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE reader = nullptr, writer = nullptr;
    if (!CreatePipe(&reader, &writer, &inherit, 0)) throw std::runtime_error("cannot make a pipe");
    // Closed before the program starts, as this end is inheritable too: a copy in the child would
    // keep the pipe's reader alive and its writes would not fail.
    CloseHandle(reader);
    return runWith(args, cwd, "", 120, writer);
}

Started::Started(const std::vector<std::string> &args, const std::string &cwd)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // One handle serves all three streams: reading NUL gives end of file at once, and writes to it
    // vanish.
    HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
    process_ = start(args, cwd, null, null, null);
    CloseHandle(null);
}

// Ends a run still going, so that none outlives its test; after wait() the process is already gone
// and kill() returns at once.
Started::~Started()
{
    if (process_.hProcess == nullptr) return;
    kill();
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

void Started::kill()
{
    TerminateProcess(process_.hProcess, 255);
    WaitForSingleObject(process_.hProcess, INFINITE);
}

// Waits without a deadline, unlike runWith. The handle stays open until the destructor, so the
// status can also be read after kill().
int Started::wait()
{
    WaitForSingleObject(process_.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<int>(code);
}

}  // namespace wintest
