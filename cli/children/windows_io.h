// What the Windows runner, keeper and task share: pipes read by a thread
// of their own, messages framed on a pipe, handles named on a command line,
// and processes started with exactly the handles they are given.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli::children::windows {

// A pipe's reading end, read by a thread of its own into a buffer as bytes
// come, each read told to the waits (cli/children/waits.h).
class PipeReader {
public:
    PipeReader() = default;
    ~PipeReader();
    PipeReader(const PipeReader &) = delete;
    PipeReader &operator=(const PipeReader &) = delete;

    // Reads handle (taken over) until its end; false when no thread could be started.
    bool start(HANDLE handle);
    bool active() const { return thread_ != nullptr; }
    // What came since the last call; ended once the pipe's writers are all gone.
    std::string take(bool &ended);
    // Waits up to milliseconds for the pipe's end (every writer gone).
    bool awaitEnd(DWORD milliseconds);
    // Stops reading: the thread's read is cancelled, the handle closed.
    void stop();

    struct Shared;  // what the thread and the reader hold

private:
    Shared *shared_ = nullptr;  // the thread's and this object's, freed by the last of them
    HANDLE thread_ = nullptr;
};

// Messages on a pipe: each its length (4 bytes, least significant first),
// then its bytes. Written whole; false when the pipe is gone.
bool writeMessage(HANDLE pipe, std::string_view message);
// The whole messages among bytes read, as they come.
class MessageSplitter {
public:
    void feed(std::string_view bytes) { buffer_.append(bytes); }
    std::optional<std::string> next();

private:
    std::string buffer_;
};
// The next message read straight from the pipe; nullopt at its end.
std::optional<std::string> readMessage(HANDLE pipe);

// A handle as a word of a command line (hexadecimal), and back.
std::string handleWord(HANDLE handle);
HANDLE handleOfWord(const std::string &word);

// The command line that gives a program these words, each as it is (the
// C run-time's rules of quotes and backslashes).
std::wstring commandLine(const std::vector<std::string> &words);

// NUL, opened for reading and writing, inheritable.
HANDLE openNul();

struct StartedProcess {
    HANDLE process = nullptr, thread = nullptr;
    DWORD id = 0;
};
// Starts the program suspended, its standard handles those given and no
// other handle but those in inherited (each inheritable); nullopt with the
// system's error in GetLastError when it cannot.
std::optional<StartedProcess> startSuspended(const std::vector<std::string> &words, HANDLE in, HANDLE out, HANDLE err,
                                             std::vector<HANDLE> inherited, DWORD flags);

// A handle of this process's made inheritable, as a copy (closed by the caller).
HANDLE inheritableCopy(HANDLE handle, DWORD access = 0, bool sameAccess = true);

}  // namespace cli::children::windows
